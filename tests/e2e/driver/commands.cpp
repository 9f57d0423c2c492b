/*
 * Carries out the script's commands against a running setup.exe and prints a record for what each
 * one did or found. runCommand looks the first word up in a table and passes the whole word list
 * to a handler, which reads its arguments by position, finds its window through control() or
 * owner(), acts, and reports through Record or fail(). Handlers pass state on through shared
 * variables: currentPage, namedWindow and lastBox set by one command steer later ones, so the
 * order of the script's lines matters. Waiting commands poll against a limit in milliseconds.
 */
#include "commands.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "list_view.h"
#include "output.h"
#include "read_backs.h"
#include "target.h"

namespace kdriver {

namespace {

// Index 0 is the command's name, so index 1 is its first argument. atoi makes a word that does not
// start with a number 0, without a failure; only a missing word ends the driver.
int number(const std::vector<std::string>& w, size_t index)
{
    if (index >= w.size())
        fail("missing argument " + std::to_string(index) + " of " + w[0]);
    return std::atoi(w[index].c_str());
}

// The returned reference points into w and is good only as long as that list lives.
const std::string& arg(const std::vector<std::string>& w, size_t index)
{
    if (index >= w.size())
        fail("missing argument " + std::to_string(index) + " of " + w[0]);
    return w[index];
}

// ---- commands -----------------------------------------------------------------
// One function per script command, each given the command's words (w[0] is
// its name); kCommands below names them.

using Words = std::vector<std::string>;

void attachCommand(const Words& w) { attach(number(w, 1)); }

void pageCommand(const Words& w) { waitPage(number(w, 1), number(w, 2)); }

void clickCommand(const Words& w)
{
    // The click is posted, not sent, because its handler may open a modal box and would not return
    // until that box closes. The record therefore says that the click was queued, not that the
    // page has dealt with it.
    HWND button = control(arg(w, 1), number(w, 2));
    if (!PostMessageW(button, BM_CLICK, 0, 0))
        fail("PostMessage(BM_CLICK) failed");
    Record("clicked").num("id", number(w, 2)).print();
}

void settextCommand(const Words& w)
{
    HWND edit = control(arg(w, 1), number(w, 2));
    const std::wstring text = wide(arg(w, 3), CP_UTF8);
    if (!send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), nullptr))
        fail("WM_SETTEXT timed out");
    // Reading the text back catches a control that accepts the message but keeps something else,
    // such as a shortened text.
    if (textOf(edit) != text)
        fail("the text did not take");
    Record("set").num("id", number(w, 2)).str("text", arg(w, 3)).print();
}

void checkCommand(const Words& w)
{
    HWND button = control(arg(w, 1), number(w, 2));
    const int wanted = number(w, 3) ? BST_CHECKED : BST_UNCHECKED;
    // A click toggles a check box, so it is posted only when the state differs; clicking a box
    // that is already right would undo it. Going through a click also lets the page's own handler
    // run, which setting the state directly would not.
    if (checkState(button) != wanted)
        PostMessageW(button, BM_CLICK, 0, 0);
    const DWORD start = GetTickCount();
    while (checkState(button) != wanted) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 0x20, or 32 ms. The other waits in this file count the same way.
        if (GetTickCount() - start > kTimeout)
            fail("button " + w[2] + " did not change its state");
        Sleep(5);
    }
    Record("checked").num("id", number(w, 2)).num("state", wanted).print();
}

void selectCommand(const Words& w)
{
    HWND page = owner(arg(w, 1));
    HWND combo = control(arg(w, 1), number(w, 2));
    const int index = number(w, 3);
    if (!send(combo, CB_SETCURSEL, index, 0, nullptr))
        fail("CB_SETCURSEL timed out");
    // CB_SETCURSEL does not notify the parent, so the page would not learn of the new choice
    // without this message. It carries what the combo box itself would send: the control id in the
    // low word, the notification code in the high word, and the combo's handle.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(number(w, 2), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    DWORD_PTR selected = 0;
    send(combo, CB_GETCURSEL, 0, 0, &selected);
    // The cast to int turns CB_ERR into -1, so an index outside the list is caught here as a
    // mismatch.
    if (static_cast<int>(selected) != index)
        fail("the selection did not take");
    Record("selected").num("id", number(w, 2)).num("index", index).print();
}

void textCommand(const Words& w)
{
    HWND window = control(arg(w, 1), number(w, 2));
    Record("text")
        .str("where", w[1])
        .num("id", number(w, 2))
        .str("text", utf8(textOf(window)))
        .print();
}

void childrenCommand(const Words& w)
{
    HWND parent = owner(arg(w, 1));
    // The third word is optional, hence the size test before it is read. Without "held", textOf
    // has to get its answer from the target's thread, which a suspended thread cannot give.
    const bool held = w.size() > 2 && w[2] == "held";
    // GetWindow walks the direct children in Z order; controls nested deeper are not printed.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // An id of 0xFFFF, which static controls without an id of their own carry in 16 bits, is
        // printed as -1, so both forms look the same in the results. The visible flag is also 0
        // for a child whose parent is hidden.
        Record("child")
            .str("where", w[1])
            .num("id", static_cast<int>(GetDlgCtrlID(child)) == 0xFFFF
                           ? -1
                           : static_cast<int>(GetDlgCtrlID(child)))
            .str("class", utf8(className(child)))
            .num("visible", IsWindowVisible(child) ? 1 : 0)
            .str("text", utf8(held ? keptText(child) : textOf(child)))
            .print();
    }
}

void checkedCommand(const Words& w)
{
    HWND button = control(arg(w, 1), number(w, 2));
    Record("state").num("id", number(w, 2)).num("state", checkState(button)).print();
}

void comboCommand(const Words& w)
{
    HWND combo = control(arg(w, 1), number(w, 2));
    DWORD_PTR count = 0, selected = 0;
    send(combo, CB_GETCOUNT, 0, 0, &count);
    send(combo, CB_GETCURSEL, 0, 0, &selected);
    // With no entry chosen, CB_GETCURSEL answers CB_ERR and the record shows selected as -1.
    Record("combo")
        .num("id", number(w, 2))
        .num("count", static_cast<long long>(count))
        .num("selected", static_cast<int>(selected))
        .print();
    for (int i = 0; i < static_cast<int>(count); ++i) {
        DWORD_PTR length = 0;
        send(combo, CB_GETLBTEXTLEN, i, 0, &length);
        // The reported length leaves out the terminator: a text of 5 characters gets 7 zeroed
        // elements, enough for the text and its closing null.
        std::vector<wchar_t> text(length + 2, L'\0');
        send(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), nullptr);
        Record("combo-item").num("index", i).str("text", utf8(text.data())).print();
    }
}

void listCommand(const Words& w) { printList(control(arg(w, 1), number(w, 2))); }

void listcheckCommand(const Words& w)
{
    setListCheck(control(arg(w, 1), number(w, 2)), number(w, 3), number(w, 4) != 0);
}

// Waits for a minimum, not an exact position, since the bar may move on between two polls. The
// loop has no Sleep and asks again as soon as the target has answered.
void progressCommand(const Words& w)
{
    HWND bar = control("page", 1005);
    const int minimum = number(w, 1);
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD_PTR position = 0, high = 0;
        // Checked on every round, so that a bar destroyed with its page ends the wait at once and
        // not at the time limit.
        if (!IsWindow(bar))
            fail("the progress bar is gone");
        if (send(bar, PBM_GETPOS, 0, 0, &position) && static_cast<int>(position) >= minimum) {
            // FALSE asks for the upper limit of the range, which the reader needs to judge the
            // position.
            send(bar, PBM_GETRANGE, FALSE, 0, &high);
            Record("progress")
                .num("position", static_cast<int>(position))
                .num("high", static_cast<int>(high))
                .print();
            return;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 2)))
            fail("the progress bar stayed below " + w[1]);
    }
}

void windowCommand(const Words& w)
{
    needFrame();
    FindCaption find;
    find.caption = wide(arg(w, 1), CP_UTF8);
    const DWORD start = GetTickCount();
    for (;;) {
        // The search comes before the time check, so even a limit of 0 ms looks once. The address
        // of find travels through EnumWindows to the callback, which reports back through
        // find.found.
        EnumWindows(findCaptionProc, reinterpret_cast<LPARAM>(&find));
        if (find.found != nullptr)
            break;
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 2)))
            fail("no window \"" + w[1] + "\" appeared");
        Sleep(10);
    }
    namedWindow = find.found;
    Record("window").str("caption", w[1]).str("class", utf8(className(namedWindow))).print();
}

void closedCommand(const Words& w)
{
    HWND window = owner(arg(w, 1));
    const DWORD start = GetTickCount();
    // The handle is looked up once, before the wait; a window that is merely hidden counts as
    // closed just like a destroyed one.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 2)))
            fail(w[1] + " did not close");
        Sleep(10);
    }
    Record("closed").str("where", w[1]).print();
}

// A message box that is up becomes the one that msgbox-ok and msgbox-button
// press, and is printed; false when none is up.
bool takeBox()
{
    HWND box = findBox();
    if (box == nullptr)
        return false;
    // The handle outlives this call, which lets a script check the box's text first and press a
    // button in a later command.
    lastBox = box;
    printBox("msgbox", box);
    return true;
}

void msgboxCommand(const Words& w)
{
    needProcess();
    const DWORD start = GetTickCount();
    for (;;) {
        if (takeBox())
            return;
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 1)))
            fail("no message box appeared");
        Sleep(10);
    }
}

void msgboxOkCommand(const Words&)
{
    // Within this file only takeBox sets lastBox, so a msgbox or outcome command that met a box
    // has to come earlier in the script.
    if (lastBox == nullptr)
        fail("no message box to press OK on");
    pressOk(lastBox);
    Record("msgbox-closed").print();
}

void msgboxButtonCommand(const Words& w)
{
    if (lastBox == nullptr)
        fail("no message box to press a button on");
    pressButton(lastBox, number(w, 1));
    Record("msgbox-closed").print();
}

void programCommand(const Words& w) { findProgram(arg(w, 1), static_cast<DWORD>(number(w, 2))); }

// Succeeds only after the full time has passed without a box, so its argument is also its cost.
// With 0 ms the loop body does not run and nothing is looked for.
void nomsgboxCommand(const Words& w)
{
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

void outcomeCommand(const Words& w)
{
    needFrame();
    const DWORD start = GetTickCount();
    const int marker = pageMarker(6);
    for (;;) {
        // A box is looked for before the page on each round, so when both are up the box is what
        // gets reported.
        if (takeBox())
            return;
        HWND child = pageChild();
        // The marker is a control id that tells page 6 from the others. Storing the child in
        // currentPage makes it the page for the commands that follow.
        if (child != nullptr && IsWindowVisible(child) && GetDlgItem(child, marker) != nullptr) {
            currentPage = child;
            Record("page").num("page", 6).print();
            return;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 1)))
            fail("the run did not end");
        Sleep(5);
    }
}

void exitCommand(const Words& w)
{
    needProcess();
    if (setupProcess == nullptr)
        fail("no handle of setup.exe");
    const DWORD start = GetTickCount();
    bool boxes = false;
    // The 10 ms wait also serves as the pause between polls, and it returns early when the process
    // ends.
    while (WaitForSingleObject(setupProcess, 10) == WAIT_TIMEOUT) {
        HWND box = findBox();
        if (box != nullptr) {
            printBox("unexpected-msgbox", box);
            // An unanswered box would keep the process from ending, so it is pressed away here and
            // only remembered; the failure comes after the exit code has been printed, and the
            // results then hold both.
            pressOk(box);
            boxes = true;
        }
        if (GetTickCount() - start > static_cast<DWORD>(number(w, 1)))
            fail("setup.exe did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(setupProcess, &code);
    Record("exit").num("code", code).print();
    if (boxes)
        fail("message boxes appeared before setup.exe ended");
}

// suspend and resume: the record and the failure are named after the command.
void holdThread(const Words& w, bool suspend)
{
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, setupThread);
    if (thread == nullptr)
        fail("OpenThread failed");
    // Both calls return the previous suspend count, so 0 is a success and only -1 a failure. The
    // counts add up: two suspends need two resumes before the thread runs again. Closing the
    // handle does not change the count.
    const DWORD count = suspend ? SuspendThread(thread) : ResumeThread(thread);
    CloseHandle(thread);
    if (count == static_cast<DWORD>(-1))
        fail(w[0] + " failed");
    Record(w[0].c_str()).print();
}

void suspendCommand(const Words& w) { holdThread(w, true); }

void resumeCommand(const Words& w) { holdThread(w, false); }

void shotCommand(const Words& w) { screenshot(arg(w, 1)); }

void foldersCommand(const Words&)
{
    Record("folders")
        .str("programs", folderPath(CSIDL_PROGRAMS))
        .str("desktop", folderPath(CSIDL_DESKTOPDIRECTORY))
        .str("common-programs", folderPath(CSIDL_COMMON_PROGRAMS))
        .str("common-desktop", folderPath(CSIDL_COMMON_DESKTOPDIRECTORY))
        .print();
}

void shortpathCommand(const Words& w)
{
    const std::wstring path = wide(arg(w, 1), CP_UTF8);
    char input[MAX_PATH] = "", output[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, input, MAX_PATH, nullptr, nullptr);
    // A length of 0 means that the call failed, which the record shows without ending the driver.
    const DWORD length = GetShortPathNameA(input, output, MAX_PATH);
    Record("shortpath")
        .str("path", arg(w, 1))
        .num("length", length)
        .str("short", ansiToUtf8(output))
        .print();
}

void linkCommand(const Words& w) { printLink(arg(w, 1)); }

void regvaluesCommand(const Words& w) { printRegistryValues(arg(w, 1)); }

void memoryCommand(const Words&)
{
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    Record("memory")
        .num("mb", static_cast<long long>(static_cast<DWORD>(status.dwTotalPhys) >> 20))
        .print();
}

void sleepCommand(const Words& w) { Sleep(number(w, 1)); }

struct Command {
    const char* name;
    void (*run)(const Words&);
};

// A new command needs its handler and a row here; names are compared exactly, case included, and
// the first match wins.
const Command kCommands[] = {
    {"attach", attachCommand},       {"page", pageCommand},
    {"click", clickCommand},         {"settext", settextCommand},
    {"check", checkCommand},         {"select", selectCommand},
    {"text", textCommand},           {"children", childrenCommand},
    {"checked", checkedCommand},     {"combo", comboCommand},
    {"list", listCommand},           {"listcheck", listcheckCommand},
    {"progress", progressCommand},   {"window", windowCommand},
    {"closed", closedCommand},       {"msgbox", msgboxCommand},
    {"msgbox-ok", msgboxOkCommand},  {"msgbox-button", msgboxButtonCommand},
    {"program", programCommand},     {"nomsgbox", nomsgboxCommand},
    {"outcome", outcomeCommand},     {"exit", exitCommand},
    {"suspend", suspendCommand},     {"resume", resumeCommand},
    {"shot", shotCommand},           {"folders", foldersCommand},
    {"shortpath", shortpathCommand}, {"link", linkCommand},
    {"regvalues", regvaluesCommand}, {"memory", memoryCommand},
    {"sleep", sleepCommand},
};

}  // namespace

void runCommand(const std::vector<std::string>& w)
{
    for (const Command& command : kCommands) {
        // Reads w[0] unconditionally, so the caller must pass at least one word; main skips blank
        // lines for this reason.
        if (w[0] == command.name) {
            command.run(w);
            return;
        }
    }
    fail("unknown command " + w[0]);
}

}  // namespace kdriver
