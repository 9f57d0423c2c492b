// Helpers of the sample product's tests: the staged product, temporary
// folders, files, processes and the registry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace payload_test {

// The full path of a file of the staged product, e.g. "Filters\\mpgdec.ax".
std::string stagedFile(const std::string& relative);

// The full path of a file beside this test program, e.g. "planted.ax".
std::string testFile(const std::string& name);

// A new, empty folder in the temporary directory, removed with all its
// contents when the object goes (unless it is already gone).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Ends in a backslash.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Removes a folder with all its contents; a link in it is removed as a link,
// never followed.
void removeTree(const std::string& path);
void removeLink(const std::string& path);
bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
void makeFolder(const std::string& path);  // with its parents
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);  // empty when missing
void copyInto(const std::string& from, const std::string& to);

// Polls until the path no longer exists; false after timeoutMs.
bool waitUntilGone(const std::string& path, DWORD timeoutMs);

struct Process {
    HANDLE process = nullptr;
    DWORD threadId = 0;
    DWORD processId = 0;
};

// Starts program (a full path) with arguments, in workingDirectory (or the
// program's folder when empty).
Process startProgram(const std::string& program, const std::string& arguments,
                     const std::string& workingDirectory = "");

// Waits for the process to end and closes it; returns its exit code, or -1
// when it did not end within timeoutMs (it is then terminated).
long finishProgram(Process& process, DWORD timeoutMs);

// Runs a program to its end.
long runProgram(const std::string& program, const std::string& arguments, DWORD timeoutMs = 60000);

// The top-level window of the given class that belongs to the process, or
// null after timeoutMs.
HWND waitForWindow(const Process& process, const char* className, DWORD timeoutMs);

// HKEY_LOCAL_MACHINE string values.
bool readMachineString(const std::string& key, const std::string& value, std::string& data);
bool machineKeyExists(const std::string& key);
void writeMachineString(const std::string& key, const std::string& value, const std::string& data);
void deleteMachineKey(const std::string& key);

// A Windows shell folder (CSIDL_*), without a trailing backslash.
std::string shellFolder(int csidl);

// The host's (Unix) path of a Windows path, through wine; empty outside wine.
std::string unixPath(const std::string& path);

// Starts a host shell command through wine ("/bin/sh -c command"). Wine does
// not let the caller wait for a host program, so callers watch for what the
// command leaves behind. False when it could not be started.
bool startHostCommand(const std::string& command);

// Makes link a symbolic link to target (both Windows paths) on the host side,
// the way a link looks under wine (Windows' CreateSymbolicLink is a no-op in
// wine), and waits until it is there. Fails the test when it does not appear.
void makeSymlink(const std::string& target, const std::string& link);

}  // namespace payload_test
