#include "self_removal.h"

#include "file_ops.h"
#include "path_rules.h"

#include <windows.h>
#include <sddl.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char kHelperSwitch[] = "/Cleanup";

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\') + 1);
}

bool randomHex(std::string& text)
{
    HCRYPTPROV provider;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        return false;
    }
    unsigned char bytes[8];
    const bool ok = CryptGenRandom(provider, sizeof bytes, bytes) != FALSE;
    CryptReleaseContext(provider, 0);
    if (!ok) {
        return false;
    }
    text.clear();
    for (unsigned char b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return true;
}

// The running user's SID as text ("S-1-5-21-...").
bool currentUserSid(std::string& sid)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    bool ok = size != 0 && GetTokenInformation(token, TokenUser, &buffer[0], size, &size) != FALSE;
    CloseHandle(token);
    char* text = nullptr;
    ok = ok && ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid, &text);
    if (ok) {
        sid = text;
        LocalFree(text);
    }
    return ok;
}

// Creates a new folder with a random name in the temporary directory, open
// to the running user, the system and administrators only, whatever the
// temporary directory allows (TMP may well name a folder that every user can
// write to): nobody else can put a file into it or swap the helper's copy.
bool createHelperFolder(std::string& folder)
{
    char temp[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    std::string user;
    if (!currentUserSid(user)) {
        return false;
    }
    // Protected ("P"): nothing is inherited from the temporary directory.
    const std::string access = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(access.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    bool created = false;
    for (int attempt = 0; attempt < 8 && !created; ++attempt) {
        std::string name;
        if (!randomHex(name)) {
            break;
        }
        folder = std::string(temp) + "KelmiraUninstall-" + name + "\\";
        // Fails when anything of that name is there already: the folder is ours alone.
        created = CreateDirectoryA(folder.c_str(), &attributes) != FALSE;
    }
    LocalFree(descriptor);
    return created;
}

void deleteAtRestart(const std::string& file, const std::string& folder)
{
    MoveFileExA(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExA(path_rules::withoutTrailingBackslash(folder).c_str(), nullptr,
                MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Writes the bytes of the running uninstaller, read through the handle it
// has held since its start, into the new file copy. Not a copy by path: the
// file at the path could be another program by now, where the handle is on
// the uninstaller's own file.
bool copyThroughHandle(HANDLE image, const std::string& copy)
{
    if (SetFilePointer(image, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    HANDLE target = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(image, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        DWORD written = 0;
        if (!WriteFile(target, buffer.data(), got, &written, nullptr) || written != got) {
            ok = false;
            break;
        }
    }
    CloseHandle(target);
    if (!ok) {
        DeleteFileA(copy.c_str());
    }
    return ok;
}

}  // namespace

bool startSelfRemoval(const std::string& uninstallerPath, void* ownImage)
{
    std::string folder;
    if (!createHelperFolder(folder)) {
        deleteAtRestart(uninstallerPath, folderOf(uninstallerPath));
        return false;
    }
    const std::string copy = folder + "Uninstall.exe";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE copyHandle = INVALID_HANDLE_VALUE;
    HANDLE selfHandle = nullptr;
    bool started = false;
    if (copyThroughHandle(ownImage, copy)) {
        // Shared for reading only: while it is held, the copy can be started
        // but neither renamed, replaced nor written to.
        copyHandle = CreateFileA(copy.c_str(), DELETE, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                                 FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    if (copyHandle != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &selfHandle,
                        SYNCHRONIZE, TRUE, 0)) {
        std::string commandLine = "\"" + copy + "\" " + kHelperSwitch + " " +
                                  std::to_string(reinterpret_cast<UINT_PTR>(selfHandle)) + " \"" +
                                  uninstallerPath + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // The helper inherits our two inheritable handles: our process, to
        // wait on, and its own file, so that it is deleted as the helper ends.
        started = CreateProcessA(copy.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 folder.c_str(), &startup, &process) != FALSE;
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    if (selfHandle != nullptr) {
        CloseHandle(selfHandle);
    }
    if (copyHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(copyHandle);  // without a helper this deletes the copy
    }
    if (!started) {
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(folder.c_str());
        deleteAtRestart(uninstallerPath, folderOf(uninstallerPath));
    }
    return started;
}

int runSelfRemovalHelper(const std::string& arguments)
{
    // arguments: "/Cleanup <handle> "<path>""
    const std::string prefix = std::string(kHelperSwitch) + " ";
    if (arguments.compare(0, prefix.size(), prefix) != 0) {
        return 2;
    }
    char* end = nullptr;
    const unsigned long handleValue = std::strtoul(arguments.c_str() + prefix.size(), &end, 10);
    std::string path = end != nullptr ? end : "";
    while (!path.empty() && path.front() == ' ') {
        path.erase(0, 1);
    }
    if (path.size() < 2 || path.front() != '"' || path.back() != '"') {
        return 2;
    }
    path = path.substr(1, path.size() - 2);
    // Only ever an uninstaller of ours, by a plain full path.
    if (handleValue == 0 || !path_rules::isPlainAbsolutePath(path) ||
        !path_rules::samePath(path_rules::fileNameOf(path), "Uninstall.exe")) {
        return 2;
    }
    // Where the product folder really is, taken while the uninstaller still
    // holds its file in it: the deletions below go through handles that must
    // lead there, not through a folder swapped for a link meanwhile.
    const std::string folder = folderOf(path);
    const std::string realFolder = realFolderPath(folder);
    HANDLE uninstaller = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handleValue));
    if (WaitForSingleObject(uninstaller, 60000) != WAIT_OBJECT_0) {
        return 2;
    }
    CloseHandle(uninstaller);
    if (realFolder.empty()) {
        return 3;
    }

    // The ended process's image may stay mapped for a moment after it ends.
    DeleteOutcome outcome = DeleteOutcome::failed;
    for (int attempt = 0; attempt < 50 && outcome == DeleteOutcome::failed; ++attempt) {
        outcome = deleteFileAt(folder, realFolder, path);
        if (outcome == DeleteOutcome::failed) {
            Sleep(100);
        }
    }
    const bool gone = outcome == DeleteOutcome::deleted || outcome == DeleteOutcome::absent;
    // The product folder goes only when nothing else is left in it.
    removeEmptyFolder(folder, realFolder, folder);

    char ownPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    deleteAtRestart(ownPath, folderOf(ownPath));
    return gone ? 0 : 3;
}
