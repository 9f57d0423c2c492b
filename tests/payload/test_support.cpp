/*
 * Gives the payload tests what they need to run real programs against real files, windows and
 * registry keys, mostly through thin wrappers over the ANSI Win32 calls. Paths are plain strings,
 * and a folder that names get appended to carries its trailing backslash. A started program passes
 * from startProgram to finishProgram, which closes its handle. Host-side work goes through
 * unixPath and startHostCommand; as those commands run on their own, the link helpers then poll
 * the file system. Functions returning void fail through ASSERT, which ends only the helper
 * itself, so the calling test runs on.
 */
#include "test_support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace payload_test {

namespace {

std::string programFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    // Keeps the trailing backslash, so callers can append a name directly: "c:\t\a.exe" gives
    // "c:\t\".
    return text.substr(0, text.find_last_of('\\') + 1);
}

}  // namespace

std::string stagedFile(const std::string& relative)
{
    // KELMIRA_PAYLOAD_STAGE_RELATIVE: the stage folder relative to this
    // program's folder, with backslashes (set by CMakeLists.txt).
    const std::string joined = programFolder() + KELMIRA_PAYLOAD_STAGE_RELATIVE + "\\" + relative;
    char full[MAX_PATH] = {};
    // Folds any ".." steps in the joined path. This works on the text alone, so the file need not
    // exist.
    GetFullPathNameA(joined.c_str(), MAX_PATH, full, nullptr);
    return full;
}

std::string testFile(const std::string& name) { return programFolder() + name; }

TempFolder::TempFolder()
{
    // The process id keeps parallel test programs apart and the counter keeps folders within one
    // program apart. A name left over from an earlier run makes CreateDirectoryA fail, and the
    // loop moves on to the next number.
    static unsigned counter = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    for (;;) {
        path_ = std::string(temp) + "kelmira-payload-test-" +
                std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "\\";
        if (CreateDirectoryA(path_.c_str(), nullptr)) {
            break;
        }
    }
}

TempFolder::~TempFolder() { removeTree(path_); }

void removeLink(const std::string& path)
{
    // On the host: wine's own calls open what a link leads to.
    const std::string host = unixPath(path);
    // The command returns before rm has finished, hence the wait. Outside wine the host path is
    // empty and nothing is removed.
    if (!host.empty() && startHostCommand("rm -f '" + host + "'")) {
        waitUntilGone(path, 5000);
    }
}

void removeTree(const std::string& path)
{
    std::string folder = path;
    // Both spellings are accepted; dropping the backslash keeps the joins below from doubling it.
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string child = folder + "\\" + name;
            // This test must come before the one for directories: a link to a folder carries both
            // attributes, and recursing into it would empty the folder it leads to.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                removeLink(child);  // never what it leads to
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                removeTree(child);
            } else {
                // DeleteFileA refuses read-only files, and the uninstall tests mark one read-only.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Works only on an empty folder, so the children go first. A child that could not be deleted
    // leaves the folder standing, without an error.
    RemoveDirectoryA(folder.c_str());
}

bool fileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool folderExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void makeFolder(const std::string& path)
{
    // Starts past the drive root, so "c:\a\b" creates "c:\a" here and "c:\a\b" after the loop.
    // Calls for folders that already exist fail harmlessly; only the check at the end decides.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    ASSERT_TRUE(folderExists(path)) << path;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the check, because a failing ASSERT returns at once and would leave the file
    // open.
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << path;
}

std::string readFile(const std::string& path)
{
    // Sharing everything lets a file be read while another process has it open for writing or
    // deletion.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "";
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file. A failed read also ends the loop,
    // and what was read so far is returned.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

void copyInto(const std::string& from, const std::string& to)
{
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to;
}

bool waitUntilGone(const std::string& path, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms.
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

Process startProgram(const std::string& program, const std::string& arguments,
                     const std::string& workingDirectory)
{
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty()) {
        commandLine += " " + arguments;
    }
    // The backslash stays on, so a program in a drive root starts in "c:\" and not in "c:", which
    // means the drive's current folder.
    const std::string folder = workingDirectory.empty()
                                   ? program.substr(0, program.find_last_of('\\') + 1)
                                   : workingDirectory;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    Process started;
    if (CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       folder.c_str(), &startup, &info)) {
        // The process handle stays open for the caller, who hands it to finishProgram. If the
        // start failed, it is still null.
        CloseHandle(info.hThread);
        started.process = info.hProcess;
        started.threadId = info.dwThreadId;
        started.processId = info.dwProcessId;
    }
    return started;
}

long finishProgram(Process& process, DWORD timeoutMs)
{
    if (process.process == nullptr) {
        return -1;
    }
    long result = -1;
    if (WaitForSingleObject(process.process, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.process, &code);
        result = static_cast<long>(code);
    } else {
        TerminateProcess(process.process, 99);
        // Termination is not immediate; this gives the process time to go and let go of its files.
        // The result stays -1, not 99.
        WaitForSingleObject(process.process, 5000);
    }
    CloseHandle(process.process);
    // A second call then returns -1 instead of closing the handle twice.
    process.process = nullptr;
    return result;
}

long runProgram(const std::string& program, const std::string& arguments, DWORD timeoutMs)
{
    Process process = startProgram(program, arguments);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; finishProgram then
    // turns the null handle into -1.
    EXPECT_NE(process.process, nullptr) << "cannot start " << program;
    return finishProgram(process, timeoutMs);
}

namespace {

// Carries the criteria into the EnumWindows callback and the match back out.
struct WindowSearch {
    DWORD processId;
    const char* className;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM data)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner == search->processId && lstrcmpA(name, search->className) == 0) {
        search->found = window;
        // FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND waitForWindow(const Process& process, const char* className, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search = {process.processId, className, nullptr};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            return search.found;
        }
        // Checked after the search, so even a timeout of 0 gets one look. A process that has ended
        // can show no more windows, so the wait stops early.
        if (GetTickCount() - start > timeoutMs ||
            WaitForSingleObject(process.process, 0) == WAIT_OBJECT_0) {
            return nullptr;
        }
        Sleep(50);
    }
}

bool readMachineString(const std::string& key, const std::string& value, std::string& data)
{
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) !=
        ERROR_SUCCESS) {
        return false;
    }
    char buffer[1024] = {};
    // Registry strings may be stored without a terminator; the spare byte stays zero and ends the
    // text. A value longer than 1023 bytes fails the query, and data is left as it was.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(handle, value.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        return false;
    }
    data = buffer;
    return true;
}

bool machineKeyExists(const std::string& key)
{
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

void writeMachineString(const std::string& key, const std::string& value, const std::string& data)
{
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS)
        << key;
    RegSetValueExA(handle, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(handle);
}

// Removes a key only when it has no subkeys, so delete the innermost first. A missing key is no
// error here.
void deleteMachineKey(const std::string& key) { RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()); }

std::string shellFolder(int csidl)
{
    char path[MAX_PATH] = {};
    // TRUE creates the folder when it does not exist yet.
    SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
    return path;
}

std::string unixPath(const std::string& path)
{
    typedef char*(CDECL * UnixNameFn)(const wchar_t*);
    // Looked up at run time because only wine's kernel32 exports it; linking to it would keep the
    // program from loading on Windows.
    const UnixNameFn unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH] = {};
    if (unixName == nullptr ||
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) {
        return "";
    }
    char* name = unixName(wide);
    if (name == nullptr) {
        return "";
    }
    std::string result = name;
    // Wine allocates the name on the process heap and leaves freeing it to the caller, so it is
    // copied first.
    HeapFree(GetProcessHeap(), 0, name);
    // With a trailing slash, host tools would look through a link instead of at it. "/tmp/a/"
    // becomes "/tmp/a", while the root "/" stays whole.
    if (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

bool startHostCommand(const std::string& command)
{
    // The command sits inside double quotes, so it must contain none itself; callers put single
    // quotes around paths.
    std::string commandLine = "/bin/sh -c \"" + command + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void makeSymlink(const std::string& target, const std::string& link)
{
    const std::string from = unixPath(target);
    const std::string to = unixPath(link);
    ASSERT_FALSE(from.empty() || to.empty()) << "no host path for " << target << " or " << link;
    ASSERT_TRUE(startHostCommand("ln -s '" + from + "' '" + to + "'"));
    const DWORD start = GetTickCount();
    // True from startHostCommand means only that the shell started; the link showing up is the
    // sign that ln worked.
    while (GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_LT(GetTickCount() - start, 10000u) << "no link appeared at " << link;
        Sleep(20);
    }
}

}  // namespace payload_test
