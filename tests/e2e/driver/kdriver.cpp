// kdriver.exe: drives a running setup.exe the way a person would, for the
// end-to-end tests. It finds the wizard's frame and pages by their control
// ids, clicks, types, ticks, selects, reads texts and states, waits for pages
// and message boxes, and reads back what an installation left (shortcuts,
// registry values, shell folders). It never uses screen coordinates, and
// never a plain SendMessage that would block on a hung target: every message
// goes through SendMessageTimeout or PostMessage.
//
//   kdriver.exe SCRIPT [RESULTS]
//
// SCRIPT is a UTF-8 text file, one command per line, words separated by
// blanks, a word in double quotes may hold blanks (\" and \\ inside). Each
// result is printed as one JSON object per line (UTF-8), each failure as
// {"kind":"fail",...}, after which the driver stops with exit status 1. The
// results go to the file RESULTS when it is given (wine's helper processes
// may inherit standard output and keep a pipe open), else to standard output.
// Commands:
//   attach MS                       find the frame of setup.exe (title "Installation Kelmira ")
//   program NAME MS                 wait for a running process of that file name (Uninstall.exe) and
//                                   take it in setup.exe's place for msgbox, nomsgbox and exit
//   page N MS                       wait until page N is the current page (by a control only it has)
//   click frame|page|window ID      post BM_CLICK to the control
//   settext page ID TEXT            replace the text of a control
//   check page ID 0|1               tick or untick a check box or radio button (by a click), verify
//   select page ID INDEX            choose an entry of a drop-down list, notify the page
//   text frame|page ID              print a control's text
//   children frame|page [held]      print every child control: id, class, visible, text; "held"
//                                   reads the texts that the window manager keeps (InternalGetWindowText),
//                                   without a message, for a target whose thread is held
//   checked page ID                 print a button's check state
//   combo page ID                   print the entries of a drop-down list and the selection
//   list page ID                    print the items of a list view and their state images
//   listcheck page ID INDEX 0|1     set the check state image of a list view item, verify
//   progress MIN MS                 wait until the progress bar 1005 stands at MIN or more
//   window CAPTION MS               wait for a top-level window of setup.exe with that caption (the
//                                   folder browser), print its children; "window" then names it
//   closed window MS                wait until that window is gone
//   msgbox MS                       wait for a message box of setup.exe, print caption, text, buttons
//   msgbox-ok                       press OK on the message box found last, wait until it is gone
//   msgbox-button ID                press the button ID (6: Yes, 7: No) on it, wait until it is gone
//   nomsgbox MS                     fail when a message box of setup.exe shows within MS
//   exit MS                         wait for setup.exe to end; message boxes met meanwhile fail
//   outcome MS                      wait for the run's end, whichever it is: page 6 (printed as the
//                                   page) or a message box (printed, left open)
//   suspend | resume                stop or continue setup.exe's window thread
//   shot FILE.bmp                   save the whole screen
//   folders                         print the Programs-menu and desktop folders, the user's and all users'
//   shortpath PATH                  print GetShortPathNameA of PATH
//   link FILE.lnk                   print a shortcut's target, working directory, arguments
//   regvalues KEY                   print the values of HKEY_LOCAL_MACHINE\KEY (or that it is absent)
//   memory                          print the total physical memory in MB as a 32-bit program sees it
//   sleep MS
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ---- output -------------------------------------------------------------------

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr,
                        nullptr);
    return text;
}

std::wstring wide(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &result[0], length);
    return result;
}

// An ANSI text of this system (a path, a registry value) as UTF-8.
std::string ansiToUtf8(const std::string& text) { return utf8(wide(text, CP_ACP)); }

std::string json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

FILE* results = stdout;

struct Record {
    std::string body;
    explicit Record(const char* kind) { body = "{\"kind\":" + json(kind); }
    Record& str(const char* key, const std::string& value) {
        body += std::string(",") + json(key) + ":" + json(value);
        return *this;
    }
    Record& num(const char* key, long long value) {
        body += std::string(",") + json(key) + ":" + std::to_string(value);
        return *this;
    }
    void print() {
        std::string line = body + "}\n";
        std::fwrite(line.data(), 1, line.size(), results);
        std::fflush(results);
    }
};

[[noreturn]] void fail(const std::string& why) {
    Record("fail").str("why", why).print();
    std::exit(1);
}

// ---- the target ---------------------------------------------------------------

const wchar_t kFrameTitle[] = L"Installation Kelmira ";
const UINT kTimeout = 5000;  // ms for one message; a hung target fails the step

HWND frame = nullptr;
DWORD setupPid = 0;
DWORD setupThread = 0;
HANDLE setupProcess = nullptr;
HWND currentPage = nullptr;
HWND lastBox = nullptr;
HWND namedWindow = nullptr;  // found by "window"

std::wstring className(HWND window) {
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    return name;
}

bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeout,
                               result != nullptr ? result : &ignored) != 0;
}

std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!send(window, WM_GETTEXTLENGTH, 0, 0, &length)) fail("WM_GETTEXTLENGTH timed out");
    std::vector<wchar_t> text(length + 2, L'\0');
    DWORD_PTR copied = 0;
    if (!send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied))
        fail("WM_GETTEXT timed out");
    return std::wstring(text.data());
}

std::wstring keptText(HWND window) {
    wchar_t text[512] = L"";
    InternalGetWindowText(window, text, 512);
    return text;
}

struct FindFrame {
    HWND found = nullptr;
};

BOOL CALLBACK findFrameProc(HWND window, LPARAM data) {
    auto* find = reinterpret_cast<FindFrame*>(data);
    if (className(window) != L"#32770") return TRUE;
    wchar_t title[64] = L"";
    GetWindowTextW(window, title, 64);  // top-level window of another process: its caption is kept by the server
    if (std::wstring(title) == kFrameTitle) {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

void attach(DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        FindFrame find;
        EnumWindows(findFrameProc, reinterpret_cast<LPARAM>(&find));
        if (find.found != nullptr) {
            frame = find.found;
            setupThread = GetWindowThreadProcessId(frame, &setupPid);
            setupProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, setupPid);
            Record("frame").num("pid", setupPid).print();
            return;
        }
        if (GetTickCount() - start > ms) fail("no frame window \"Installation Kelmira \"");
        Sleep(20);
    }
}

void needFrame() {
    if (frame == nullptr) fail("attach first");
}

// The process whose message boxes are looked for: setup.exe once attached,
// or the one that "program" found.
void needProcess() {
    if (setupPid == 0) fail("attach or program first");
}

void findProgram(const std::string& name, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        DWORD found = 0;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (lstrcmpiA(entry.szExeFile, name.c_str()) == 0) {
                found = entry.th32ProcessID;
                break;
            }
        }
        CloseHandle(snapshot);
        if (found != 0) {
            setupPid = found;
            setupProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, setupPid);
            Record("program").str("name", name).num("pid", setupPid).print();
            return;
        }
        if (GetTickCount() - start > ms) fail("no process " + name);
        Sleep(20);
    }
}

// The control that only page N has.
int pageMarker(int page) {
    switch (page) {
    case 1: return 1008;  // "Russian"
    case 2: return 1023;  // card list
    case 3: return 1029;  // buffer size
    case 4: return 1014;  // module list
    case 5: return 1005;  // progress bar
    case 6: return 1010;  // "Run Kelmira"
    default: fail("no such page");
    }
}

HWND pageChild() {
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (className(child) == L"#32770") return child;
    }
    return nullptr;
}

void waitPage(int page, DWORD ms) {
    needFrame();
    const int marker = pageMarker(page);
    const DWORD start = GetTickCount();
    for (;;) {
        HWND child = pageChild();
        if (child != nullptr && IsWindowVisible(child) && GetDlgItem(child, marker) != nullptr) {
            currentPage = child;
            Record("page").num("page", page).print();
            return;
        }
        if (GetTickCount() - start > ms) fail("page " + std::to_string(page) + " did not appear");
        Sleep(2);
    }
}

HWND owner(const std::string& where) {
    needFrame();
    if (where == "frame") return frame;
    if (where == "page") {
        if (currentPage == nullptr || !IsWindow(currentPage)) fail("no current page; wait for one first");
        return currentPage;
    }
    if (where == "window") {
        if (namedWindow == nullptr || !IsWindow(namedWindow)) fail("no window; wait for one first");
        return namedWindow;
    }
    fail("expected frame, page or window, got " + where);
}

HWND control(const std::string& where, int id) {
    HWND window = GetDlgItem(owner(where), id);
    if (window == nullptr) fail(where + " has no control " + std::to_string(id));
    return window;
}

int checkState(HWND button) {
    DWORD_PTR state = 0;
    if (!send(button, BM_GETCHECK, 0, 0, &state)) fail("BM_GETCHECK timed out");
    return static_cast<int>(state);
}

// ---- message boxes ----------------------------------------------------------

struct FindBox {
    HWND found = nullptr;
};

BOOL CALLBACK findBoxProc(HWND window, LPARAM data) {
    auto* find = reinterpret_cast<FindBox*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != setupPid || window == frame || !IsWindowVisible(window)) return TRUE;
    if (className(window) != L"#32770") return TRUE;
    find->found = window;
    return FALSE;
}

struct FindCaption {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK findCaptionProc(HWND window, LPARAM data) {
    auto* find = reinterpret_cast<FindCaption*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != setupPid || window == frame || !IsWindowVisible(window)) return TRUE;
    wchar_t caption[256] = L"";
    GetWindowTextW(window, caption, 256);
    if (find->caption != caption) return TRUE;
    find->found = window;
    return FALSE;
}

HWND findBox() {
    FindBox find;
    EnumWindows(findBoxProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

void printBox(const char* kind, HWND box) {
    wchar_t caption[256] = L"";
    GetWindowTextW(box, caption, 256);
    std::wstring text;
    Record buttons("msgbox-buttons");
    std::string buttonList;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring cls = className(child);
        if (cls == L"Static") {
            std::wstring t = textOf(child);
            if (!t.empty()) text = t;
        } else if (cls == L"Button" && IsWindowVisible(child)) {
            if (!buttonList.empty()) buttonList += "|";
            buttonList += std::to_string(GetDlgCtrlID(child)) + ":" + utf8(textOf(child));
        }
    }
    Record(kind).str("caption", utf8(caption)).str("text", utf8(text)).str("buttons", buttonList).print();
}

void pressButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (button != nullptr) PostMessageW(button, BM_CLICK, 0, 0);
    else PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    const DWORD start = GetTickCount();
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount() - start > 10000) fail("the message box did not close on button " + std::to_string(id));
        Sleep(10);
    }
}

void pressOk(HWND box) { pressButton(box, IDOK); }

// ---- list view in the other process ----------------------------------------

struct Remote {
    HANDLE process;
    void* memory;
    Remote(size_t size) {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, setupPid);
        if (process == nullptr) fail("OpenProcess for remote memory failed");
        memory = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
        if (memory == nullptr) fail("VirtualAllocEx failed");
    }
    ~Remote() {
        VirtualFreeEx(process, memory, 0, MEM_RELEASE);
        CloseHandle(process);
    }
    void write(size_t offset, const void* data, size_t size) {
        SIZE_T done = 0;
        if (!WriteProcessMemory(process, static_cast<char*>(memory) + offset, data, size, &done) || done != size)
            fail("WriteProcessMemory failed");
    }
    void read(size_t offset, void* data, size_t size) {
        SIZE_T done = 0;
        if (!ReadProcessMemory(process, static_cast<char*>(memory) + offset, data, size, &done) || done != size)
            fail("ReadProcessMemory failed");
    }
    LPARAM at(size_t offset) { return reinterpret_cast<LPARAM>(static_cast<char*>(memory) + offset); }
};

int stateImage(HWND list, int index) {
    DWORD_PTR state = 0;
    if (!send(list, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK, &state)) fail("LVM_GETITEMSTATE timed out");
    return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
}

void printList(HWND list) {
    DWORD_PTR count = 0;
    if (!send(list, LVM_GETITEMCOUNT, 0, 0, &count)) fail("LVM_GETITEMCOUNT timed out");
    Record("list-count").num("count", static_cast<long long>(count)).print();
    const size_t textOffset = 256;
    const int textChars = 260;
    Remote remote(textOffset + textChars * sizeof(wchar_t));
    for (int i = 0; i < static_cast<int>(count); ++i) {
        LVITEMW item = {};
        item.iSubItem = 0;
        item.pszText = reinterpret_cast<LPWSTR>(remote.at(textOffset));
        item.cchTextMax = textChars;
        remote.write(0, &item, sizeof item);
        const wchar_t empty = 0;
        remote.write(textOffset, &empty, sizeof empty);
        DWORD_PTR length = 0;
        if (!send(list, LVM_GETITEMTEXTW, i, remote.at(0), &length)) fail("LVM_GETITEMTEXTW timed out");
        std::vector<wchar_t> text(textChars, L'\0');
        remote.read(textOffset, text.data(), textChars * sizeof(wchar_t));
        text.back() = 0;
        Record("list-item").num("index", i).num("image", stateImage(list, i)).str("text", utf8(text.data())).print();
    }
}

void setListCheck(HWND list, int index, bool ticked) {
    Remote remote(sizeof(LVITEMW));
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    remote.write(0, &item, sizeof item);
    if (!send(list, LVM_SETITEMSTATE, index, remote.at(0), nullptr)) fail("LVM_SETITEMSTATE timed out");
    const int image = stateImage(list, index);
    if (image != (ticked ? 2 : 1)) fail("list item " + std::to_string(index) + " has state image " + std::to_string(image));
    Record("list-set").num("index", index).num("image", image).print();
}

// ---- screen -------------------------------------------------------------------

void screenshot(const std::string& path) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD stride = ((width * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * height;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageSize;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write " + path);
    info.bmiHeader.biSizeImage = imageSize;
    std::fwrite(&header, sizeof header, 1, file);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
    std::fwrite(bits, imageSize, 1, file);
    std::fclose(file);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    Record("shot").str("file", path).num("width", width).num("height", height).print();
}

// ---- read-backs -------------------------------------------------------------

std::string folderPath(int csidl) {
    wchar_t path[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return utf8(path);
}

void printLink(const std::string& path) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        fail("CoCreateInstance(ShellLink) failed");
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
        fail("no IPersistFile");
    const std::wstring widePath = wide(path, CP_UTF8);
    if (FAILED(file->Load(widePath.c_str(), STGM_READ))) {
        Record("link-absent").str("file", path).print();
    } else {
        char target[MAX_PATH] = "", directory[MAX_PATH] = "", arguments[MAX_PATH] = "", description[MAX_PATH] = "";
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetWorkingDirectory(directory, MAX_PATH);
        link->GetArguments(arguments, MAX_PATH);
        link->GetDescription(description, MAX_PATH);
        Record("link")
            .str("file", path)
            .str("target", ansiToUtf8(target))
            .str("workdir", ansiToUtf8(directory))
            .str("arguments", ansiToUtf8(arguments))
            .str("description", ansiToUtf8(description))
            .print();
    }
    file->Release();
    link->Release();
}

void printRegistryValues(const std::string& keyName) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Record("regkey-absent").str("key", keyName).print();
        return;
    }
    Record("regkey").str("key", keyName).print();
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        BYTE data[2048];
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
        data[dataLength] = 0;
        std::string value;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The stored length includes the terminator; report both.
            value = reinterpret_cast<char*>(data);
        } else if (type == REG_DWORD) {
            value = std::to_string(*reinterpret_cast<DWORD*>(data));
        }
        Record("regvalue")
            .str("name", ansiToUtf8(name))
            .num("type", type)
            .num("length", dataLength)
            .str("value", ansiToUtf8(value))
            .print();
    }
    RegCloseKey(key);
}

// ---- script -------------------------------------------------------------------

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
                word += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        out.push_back(word);
    }
    return out;
}

int number(const std::vector<std::string>& w, size_t index) {
    if (index >= w.size()) fail("missing argument " + std::to_string(index) + " of " + w[0]);
    return std::atoi(w[index].c_str());
}

const std::string& arg(const std::vector<std::string>& w, size_t index) {
    if (index >= w.size()) fail("missing argument " + std::to_string(index) + " of " + w[0]);
    return w[index];
}

// ---- commands -----------------------------------------------------------------
// One function per script command, each given the command's words (w[0] is
// its name); kCommands below names them.

using Words = std::vector<std::string>;

void attachCommand(const Words& w) { attach(number(w, 1)); }

void pageCommand(const Words& w) { waitPage(number(w, 1), number(w, 2)); }

void clickCommand(const Words& w) {
    HWND button = control(arg(w, 1), number(w, 2));
    if (!PostMessageW(button, BM_CLICK, 0, 0)) fail("PostMessage(BM_CLICK) failed");
    Record("clicked").num("id", number(w, 2)).print();
}

void settextCommand(const Words& w) {
    HWND edit = control(arg(w, 1), number(w, 2));
    const std::wstring text = wide(arg(w, 3), CP_UTF8);
    if (!send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), nullptr)) fail("WM_SETTEXT timed out");
    if (textOf(edit) != text) fail("the text did not take");
    Record("set").num("id", number(w, 2)).str("text", arg(w, 3)).print();
}

void checkCommand(const Words& w) {
    HWND button = control(arg(w, 1), number(w, 2));
    const int wanted = number(w, 3) ? BST_CHECKED : BST_UNCHECKED;
    if (checkState(button) != wanted) PostMessageW(button, BM_CLICK, 0, 0);
    const DWORD start = GetTickCount();
    while (checkState(button) != wanted) {
        if (GetTickCount() - start > kTimeout) fail("button " + w[2] + " did not change its state");
        Sleep(5);
    }
    Record("checked").num("id", number(w, 2)).num("state", wanted).print();
}

void selectCommand(const Words& w) {
    HWND page = owner(arg(w, 1));
    HWND combo = control(arg(w, 1), number(w, 2));
    const int index = number(w, 3);
    if (!send(combo, CB_SETCURSEL, index, 0, nullptr)) fail("CB_SETCURSEL timed out");
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(number(w, 2), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    DWORD_PTR selected = 0;
    send(combo, CB_GETCURSEL, 0, 0, &selected);
    if (static_cast<int>(selected) != index) fail("the selection did not take");
    Record("selected").num("id", number(w, 2)).num("index", index).print();
}

void textCommand(const Words& w) {
    HWND window = control(arg(w, 1), number(w, 2));
    Record("text").str("where", w[1]).num("id", number(w, 2)).str("text", utf8(textOf(window))).print();
}

void childrenCommand(const Words& w) {
    HWND parent = owner(arg(w, 1));
    const bool held = w.size() > 2 && w[2] == "held";
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        Record("child")
            .str("where", w[1])
            .num("id", static_cast<int>(GetDlgCtrlID(child)) == 0xFFFF ? -1 : static_cast<int>(GetDlgCtrlID(child)))
            .str("class", utf8(className(child)))
            .num("visible", IsWindowVisible(child) ? 1 : 0)
            .str("text", utf8(held ? keptText(child) : textOf(child)))
            .print();
    }
}

void checkedCommand(const Words& w) {
    HWND button = control(arg(w, 1), number(w, 2));
    Record("state").num("id", number(w, 2)).num("state", checkState(button)).print();
}

void comboCommand(const Words& w) {
    HWND combo = control(arg(w, 1), number(w, 2));
    DWORD_PTR count = 0, selected = 0;
    send(combo, CB_GETCOUNT, 0, 0, &count);
    send(combo, CB_GETCURSEL, 0, 0, &selected);
    Record("combo").num("id", number(w, 2)).num("count", static_cast<long long>(count))
        .num("selected", static_cast<int>(selected)).print();
    for (int i = 0; i < static_cast<int>(count); ++i) {
        DWORD_PTR length = 0;
        send(combo, CB_GETLBTEXTLEN, i, 0, &length);
        std::vector<wchar_t> text(length + 2, L'\0');
        send(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), nullptr);
        Record("combo-item").num("index", i).str("text", utf8(text.data())).print();
    }
}

void listCommand(const Words& w) { printList(control(arg(w, 1), number(w, 2))); }

void listcheckCommand(const Words& w) {
    setListCheck(control(arg(w, 1), number(w, 2)), number(w, 3), number(w, 4) != 0);
}

void progressCommand(const Words& w) {
    HWND bar = control("page", 1005);
    const int minimum = number(w, 1);
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD_PTR position = 0, high = 0;
        if (!IsWindow(bar)) fail("the progress bar is gone");
        if (send(bar, PBM_GETPOS, 0, 0, &position) && static_cast<int>(position) >= minimum) {
            send(bar, PBM_GETRANGE, FALSE, 0, &high);
            Record("progress").num("position", static_cast<int>(position)).num("high", static_cast<int>(high)).print();
            return;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 2))) fail("the progress bar stayed below " + w[1]);
    }
}

void windowCommand(const Words& w) {
    needFrame();
    FindCaption find;
    find.caption = wide(arg(w, 1), CP_UTF8);
    const DWORD start = GetTickCount();
    for (;;) {
        EnumWindows(findCaptionProc, reinterpret_cast<LPARAM>(&find));
        if (find.found != nullptr) break;
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 2))) fail("no window \"" + w[1] + "\" appeared");
        Sleep(10);
    }
    namedWindow = find.found;
    Record("window").str("caption", w[1]).str("class", utf8(className(namedWindow))).print();
}

void closedCommand(const Words& w) {
    HWND window = owner(arg(w, 1));
    const DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 2))) fail(w[1] + " did not close");
        Sleep(10);
    }
    Record("closed").str("where", w[1]).print();
}

void msgboxCommand(const Words& w) {
    needProcess();
    const DWORD start = GetTickCount();
    for (;;) {
        HWND box = findBox();
        if (box != nullptr) {
            lastBox = box;
            printBox("msgbox", box);
            return;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 1))) fail("no message box appeared");
        Sleep(10);
    }
}

void msgboxOkCommand(const Words&) {
    if (lastBox == nullptr) fail("no message box to press OK on");
    pressOk(lastBox);
    Record("msgbox-closed").print();
}

void msgboxButtonCommand(const Words& w) {
    if (lastBox == nullptr) fail("no message box to press a button on");
    pressButton(lastBox, number(w, 1));
    Record("msgbox-closed").print();
}

void programCommand(const Words& w) { findProgram(arg(w, 1), static_cast<DWORD>(number(w, 2))); }

void nomsgboxCommand(const Words& w) {
    needProcess();
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(number(w, 1))) {
        HWND box = findBox();
        if (box != nullptr) {
            printBox("unexpected-msgbox", box);
            fail("a message box appeared");
        }
        Sleep(10);
    }
    Record("nomsgbox").print();
}

void outcomeCommand(const Words& w) {
    needFrame();
    const DWORD start = GetTickCount();
    const int marker = pageMarker(6);
    for (;;) {
        HWND box = findBox();
        if (box != nullptr) {
            lastBox = box;
            printBox("msgbox", box);
            return;
        }
        HWND child = pageChild();
        if (child != nullptr && IsWindowVisible(child) && GetDlgItem(child, marker) != nullptr) {
            currentPage = child;
            Record("page").num("page", 6).print();
            return;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 1))) fail("the run did not end");
        Sleep(5);
    }
}

void exitCommand(const Words& w) {
    needProcess();
    if (setupProcess == nullptr) fail("no handle of setup.exe");
    const DWORD start = GetTickCount();
    bool boxes = false;
    while (WaitForSingleObject(setupProcess, 10) == WAIT_TIMEOUT) {
        HWND box = findBox();
        if (box != nullptr) {
            printBox("unexpected-msgbox", box);
            pressOk(box);
            boxes = true;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 1))) fail("setup.exe did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(setupProcess, &code);
    Record("exit").num("code", code).print();
    if (boxes) fail("message boxes appeared before setup.exe ended");
}

// suspend and resume: the record and the failure are named after the command.
void holdThread(const Words& w, bool suspend) {
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, setupThread);
    if (thread == nullptr) fail("OpenThread failed");
    const DWORD count = suspend ? SuspendThread(thread) : ResumeThread(thread);
    CloseHandle(thread);
    if (count == static_cast<DWORD>(-1)) fail(w[0] + " failed");
    Record(w[0].c_str()).print();
}

void suspendCommand(const Words& w) { holdThread(w, true); }

void resumeCommand(const Words& w) { holdThread(w, false); }

void shotCommand(const Words& w) { screenshot(arg(w, 1)); }

void foldersCommand(const Words&) {
    Record("folders")
        .str("programs", folderPath(CSIDL_PROGRAMS))
        .str("desktop", folderPath(CSIDL_DESKTOPDIRECTORY))
        .str("common-programs", folderPath(CSIDL_COMMON_PROGRAMS))
        .str("common-desktop", folderPath(CSIDL_COMMON_DESKTOPDIRECTORY))
        .print();
}

void shortpathCommand(const Words& w) {
    const std::wstring path = wide(arg(w, 1), CP_UTF8);
    char input[MAX_PATH] = "", output[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, input, MAX_PATH, nullptr, nullptr);
    const DWORD length = GetShortPathNameA(input, output, MAX_PATH);
    Record("shortpath").str("path", arg(w, 1)).num("length", length).str("short", ansiToUtf8(output)).print();
}

void linkCommand(const Words& w) { printLink(arg(w, 1)); }

void regvaluesCommand(const Words& w) { printRegistryValues(arg(w, 1)); }

void memoryCommand(const Words&) {
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    Record("memory").num("mb", static_cast<long long>(static_cast<DWORD>(status.dwTotalPhys) >> 20)).print();
}

void sleepCommand(const Words& w) { Sleep(number(w, 1)); }

struct Command {
    const char* name;
    void (*run)(const Words&);
};

const Command kCommands[] = {
    {"attach", attachCommand},
    {"page", pageCommand},
    {"click", clickCommand},
    {"settext", settextCommand},
    {"check", checkCommand},
    {"select", selectCommand},
    {"text", textCommand},
    {"children", childrenCommand},
    {"checked", checkedCommand},
    {"combo", comboCommand},
    {"list", listCommand},
    {"listcheck", listcheckCommand},
    {"progress", progressCommand},
    {"window", windowCommand},
    {"closed", closedCommand},
    {"msgbox", msgboxCommand},
    {"msgbox-ok", msgboxOkCommand},
    {"msgbox-button", msgboxButtonCommand},
    {"program", programCommand},
    {"nomsgbox", nomsgboxCommand},
    {"outcome", outcomeCommand},
    {"exit", exitCommand},
    {"suspend", suspendCommand},
    {"resume", resumeCommand},
    {"shot", shotCommand},
    {"folders", foldersCommand},
    {"shortpath", shortpathCommand},
    {"link", linkCommand},
    {"regvalues", regvaluesCommand},
    {"memory", memoryCommand},
    {"sleep", sleepCommand},
};

void run(const Words& w) {
    for (const Command& command : kCommands) {
        if (w[0] == command.name) {
            command.run(w);
            return;
        }
    }
    fail("unknown command " + w[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kdriver SCRIPT [RESULTS]\n");
        return 2;
    }
    if (argc == 3) {
        results = std::fopen(argv[2], "wb");
        if (results == nullptr) {
            std::fprintf(stderr, "kdriver: cannot write %s\n", argv[2]);
            return 2;
        }
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "kdriver: cannot read %s\n", argv[1]);
        return 2;
    }
    std::string script;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) script.append(buffer, got);
    std::fclose(file);

    size_t start = 0;
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        run(w);
    }
    Record("done").print();
    return 0;
}
