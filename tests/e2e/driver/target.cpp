/*
 * Finds the program under test and keeps the handles through which later steps reach its windows.
 * attach or findProgram must come first and sets setupPid, which the message box searches compare
 * against; waitPage then needs the frame and sets currentPage, which owner and control resolve by
 * name. Waiting is done by polling: look once, compare the elapsed ticks with the limit, sleep,
 * look again. The code relies on fail not returning, since several functions have no value to
 * return after it.
 */
#include "target.h"

#include <tlhelp32.h>

#include <vector>

#include "output.h"

namespace kdriver {

// The trailing space is part of the title, and findFrameProc compares the whole string.
const wchar_t kFrameTitle[] = L"Installation Kelmira ";

HWND frame = nullptr;
DWORD setupPid = 0;
DWORD setupThread = 0;
HANDLE setupProcess = nullptr;
HWND currentPage = nullptr;
HWND lastBox = nullptr;
HWND namedWindow = nullptr;  // found by "window"

std::wstring className(HWND window)
{
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    return name;
}

// Returns false when the message timed out or could not be delivered. The message's own answer
// goes to result, which may be null when the caller has no use for it.
bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result)
{
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeout,
                               result != nullptr ? result : &ignored) != 0;
}

// Asks for the length first and then for the text, so it can wait up to kTimeout twice. The text
// is fetched with a message because GetWindowText does not read the text of a control in another
// process.
std::wstring textOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!send(window, WM_GETTEXTLENGTH, 0, 0, &length))
        fail("WM_GETTEXTLENGTH timed out");
    // The two extra characters hold the terminator and one to spare: a length of 5 gives a buffer
    // of 7. The zero fill makes the result an empty string if the target copies nothing.
    std::vector<wchar_t> text(length + 2, L'\0');
    DWORD_PTR copied = 0;
    if (!send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied))
        fail("WM_GETTEXT timed out");
    return std::wstring(text.data());
}

// Does not depend on the target's thread answering, unlike textOf, and cuts the text at 511
// characters.
std::wstring keptText(HWND window)
{
    wchar_t text[512] = L"";
    InternalGetWindowText(window, text, 512);
    return text;
}

struct FindFrame {
    HWND found = nullptr;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match is
// the one kept. The cheap class test comes before the title is read.
BOOL CALLBACK findFrameProc(HWND window, LPARAM data)
{
    auto* find = reinterpret_cast<FindFrame*>(data);
    if (className(window) != L"#32770")
        return TRUE;
    wchar_t title[64] = L"";
    GetWindowTextW(window, title,
                   64);  // top-level window of another process: its caption is kept by the server
    if (std::wstring(title) == kFrameTitle) {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

// Looks at least once, even with a limit of 0. On success it fills frame, setupThread, setupPid
// and setupProcess together.
void attach(DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        FindFrame find;
        EnumWindows(findFrameProc, reinterpret_cast<LPARAM>(&find));
        if (find.found != nullptr) {
            frame = find.found;
            setupThread = GetWindowThreadProcessId(frame, &setupPid);
            // These rights are enough to wait for the process and to ask for its exit code.
            setupProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, setupPid);
            Record("frame").num("pid", setupPid).print();
            return;
        }
        // The unsigned subtraction stays right when the tick count wraps around to zero during the
        // wait.
        if (GetTickCount() - start > ms)
            fail("no frame window \"Installation Kelmira \"");
        Sleep(20);
    }
}

void needFrame()
{
    if (frame == nullptr)
        fail("attach first");
}

// The process whose message boxes are looked for: setup.exe once attached,
// or the one that "program" found.
void needProcess()
{
    if (setupPid == 0)
        fail("attach or program first");
}

// Takes a fresh snapshot on each round and picks the first process whose file name matches,
// ignoring case. It sets only setupPid and setupProcess, so needProcess passes afterwards while
// needFrame still asks for attach.
void findProgram(const std::string& name, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry = {};
        // Process32First fails unless the structure's size is filled in beforehand.
        entry.dwSize = sizeof entry;
        DWORD found = 0;
        for (BOOL more = Process32First(snapshot, &entry); more;
             more = Process32Next(snapshot, &entry)) {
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
        if (GetTickCount() - start > ms)
            fail("no process " + name);
        Sleep(20);
    }
}

// The control that only page N has.
int pageMarker(int page)
{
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

// Returns the first direct child of the frame that is a dialog, or null. It does not look at
// visibility; waitPage checks that.
HWND pageChild()
{
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (className(child) == L"#32770")
            return child;
    }
    return nullptr;
}

void waitPage(int page, DWORD ms)
{
    needFrame();
    const int marker = pageMarker(page);
    const DWORD start = GetTickCount();
    for (;;) {
        HWND child = pageChild();
        // All three conditions are needed: there may be no child dialog, it may still be hidden,
        // or it may belong to another page, which lacks this marker.
        if (child != nullptr && IsWindowVisible(child) && GetDlgItem(child, marker) != nullptr) {
            currentPage = child;
            Record("page").num("page", page).print();
            return;
        }
        if (GetTickCount() - start > ms)
            fail("page " + std::to_string(page) + " did not appear");
        Sleep(2);
    }
}

HWND owner(const std::string& where)
{
    needFrame();
    if (where == "frame")
        return frame;
    if (where == "page") {
        // A remembered handle outlives its window, so it is checked again at each use.
        if (currentPage == nullptr || !IsWindow(currentPage))
            fail("no current page; wait for one first");
        return currentPage;
    }
    if (where == "window") {
        if (namedWindow == nullptr || !IsWindow(namedWindow))
            fail("no window; wait for one first");
        return namedWindow;
    }
    fail("expected frame, page or window, got " + where);
}

HWND control(const std::string& where, int id)
{
    HWND window = GetDlgItem(owner(where), id);
    if (window == nullptr)
        fail(where + " has no control " + std::to_string(id));
    return window;
}

// The value is the button's BST_ state: 0 unchecked, 1 checked, 2 indeterminate.
int checkState(HWND button)
{
    DWORD_PTR state = 0;
    if (!send(button, BM_GETCHECK, 0, 0, &state))
        fail("BM_GETCHECK timed out");
    return static_cast<int>(state);
}

// ---- message boxes ----------------------------------------------------------

struct FindBox {
    HWND found = nullptr;
};

// Message boxes share the dialog class #32770 with the frame, so the frame is excluded by its
// handle and other programs' dialogs by their process id.
BOOL CALLBACK findBoxProc(HWND window, LPARAM data)
{
    auto* find = reinterpret_cast<FindBox*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != setupPid || window == frame || !IsWindowVisible(window))
        return TRUE;
    if (className(window) != L"#32770")
        return TRUE;
    find->found = window;
    return FALSE;
}

// Unlike findBoxProc this accepts a window of whatever class, but its caption must match exactly,
// within the 255 characters read.
BOOL CALLBACK findCaptionProc(HWND window, LPARAM data)
{
    auto* find = reinterpret_cast<FindCaption*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != setupPid || window == frame || !IsWindowVisible(window))
        return TRUE;
    wchar_t caption[256] = L"";
    GetWindowTextW(window, caption, 256);
    if (find->caption != caption)
        return TRUE;
    find->found = window;
    return FALSE;
}

HWND findBox()
{
    FindBox find;
    EnumWindows(findBoxProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Walks the box's direct children once. Of several static controls the last one with text wins, so
// one without text, such as an icon, does not blank the message. Visible buttons are listed as
// id:label pairs, for example 1:OK|2:Cancel.
void printBox(const char* kind, HWND box)
{
    wchar_t caption[256] = L"";
    GetWindowTextW(box, caption, 256);
    std::wstring text;
    Record buttons("msgbox-buttons");
    std::string buttonList;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring cls = className(child);
        if (cls == L"Static") {
            std::wstring t = textOf(child);
            if (!t.empty())
                text = t;
        } else if (cls == L"Button" && IsWindowVisible(child)) {
            if (!buttonList.empty())
                buttonList += "|";
            buttonList += std::to_string(GetDlgCtrlID(child)) + ":" + utf8(textOf(child));
        }
    }
    Record(kind)
        .str("caption", utf8(caption))
        .str("text", utf8(text))
        .str("buttons", buttonList)
        .print();
}

// The click is posted, not sent, so a handler that opens another modal box cannot block the
// driver. When the box has no control with that id, the WM_COMMAND that such a button would cause
// is posted to the box itself.
void pressButton(HWND box, int id)
{
    HWND button = GetDlgItem(box, id);
    if (button != nullptr)
        PostMessageW(button, BM_CLICK, 0, 0);
    else
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    const DWORD start = GetTickCount();
    // A box that is hidden but not destroyed counts as closed.
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount() - start > 10000)
            fail("the message box did not close on button " + std::to_string(id));
        Sleep(10);
    }
}

void pressOk(HWND box) { pressButton(box, IDOK); }

}  // namespace kdriver
