/*
 * File helpers for the installation tests: they create and empty folders under the temp directory,
 * read and write whole files, and make or remove symbolic links when the tests run under wine.
 * freshFolder() relies on removeTree(), which in turn hands links to removeHostLink() so that
 * their targets survive. The link functions start a Unix program and poll the file system until
 * its effect can be seen.
 */
#include "tests/install/windows/test_files.h"

#include <windows.h>

#include <functional>
#include <vector>

// Works from the inside out, because RemoveDirectoryA() takes only an empty directory. The path
// may end in a backslash or not, but must not be empty: the search pattern would then be "\*", the
// root of the current drive. A folder that does not exist is no error.
void removeTree(const std::string& folder)
{
    std::string base = folder;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((base + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Following "." or ".." would recurse into the same folder or climb out of it.
            if (name == "." || name == "..")
                continue;
            const std::string path = base + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link goes, not what it points at (wine's RemoveDirectoryA
                // would remove the folder it points at).
                removeHostLink(path);
                continue;
            }
            // A read-only file cannot be deleted, so its attributes are reset first.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        // The open search keeps a handle on the folder, so it is closed before the folder itself
        // is removed.
        FindClose(search);
    }
    RemoveDirectoryA(base.c_str());
}

// Returns an existing, emptied folder with a trailing backslash. The same name gives the same
// folder again, so calling it twice discards what the first caller put there.
std::string freshFolder(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string root = std::string(temp) + "kelmira-install-tests\\";
    // Fails without harm when the common root is already there.
    CreateDirectoryA(root.c_str(), nullptr);
    const std::string folder = root + name + "\\";
    removeTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// False for a directory of that name as well as for a missing path.
bool fileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that is missing or cannot be opened gives the same empty string as an empty one; where
// the difference matters, use fileExists().
std::string readWholeFile(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Cut to what was really read, so a failed read gives an empty string and not a run of null
    // bytes.
    bytes.resize(read);
    return bytes;
}

// Replaces an existing file, but does not create the folder it lies in. A write that stops short
// counts as a failure too.
bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

namespace {

// The Unix path of a Windows path whose folder exists (wine's own export).
std::string unixPath(const std::string& path)
{
    using Converter = char*(CDECL*)(const wchar_t*);
    // Wine exports this function and Windows does not. There the result is an empty path, which
    // makes both link functions return false without starting anything.
    const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return std::string();
    // The length of -1 makes the count include the terminating null, so the vector has room for
    // the whole string.
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    char* converted = convert(wide.data());
    if (converted == nullptr)
        return std::string();
    std::string result = converted;
    // Wine allocates the result on the process heap and the caller has to free it, which is done
    // once it has been copied.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// Starts a Unix program. Wine gives no handle to wait on for it, so the
// caller says what shows that it has done its work; up to 10 s.
bool runOnHost(std::string command, const std::function<bool()>& done)
{
    // CreateProcessA() takes a writable command line, which is why command is passed by value and
    // not as a const reference.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    // 200 rounds of 50 ms make the 10 s. The check comes before the wait, so work already done
    // costs no delay.
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

bool makeHostSymlink(const std::string& link, const std::string& target)
{
    // Trailing slashes are cut, but a lone "/" is kept, since it would otherwise become an empty
    // path.
    std::string unixTarget = unixPath(target);
    while (unixTarget.size() > 1 && unixTarget.back() == '/')
        unixTarget.pop_back();
    const std::string unixLink = unixPath(link);
    if (unixLink.empty() || unixTarget.empty())
        return false;
    // The quotes keep paths with blanks in one piece. The link must not exist beforehand, because
    // its appearance is what shows that the program has finished.
    return runOnHost("/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\"",
                     [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

bool removeHostLink(const std::string& link)
{
    const std::string unixLink = unixPath(link);
    if (unixLink.empty())
        return false;
    // Without a recursive option the command removes the link itself and leaves the folder it
    // points at alone.
    return runOnHost("/bin/rm -f \"" + unixLink + "\"",
                     [&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// Both ends are included: range(1, 3) is 1, 2, 3. When last is below first the list is empty,
// which the tests use for "no progress".
std::vector<int> range(int first, int last)
{
    std::vector<int> values;
    for (int i = first; i <= last; ++i)
        values.push_back(i);
    return values;
}

// Empty when the shell gives no path, so a caller that appends a name to it would then get a path
// from the root of the current drive.
std::string specialFolder(ShortcutPlace place)
{
    char path[MAX_PATH];
    return specialFolderPath(place, path) ? std::string(path) : std::string();
}
