// kdriver.exe: drives a running setup.exe the way a person would, for the
// end-to-end tests. It finds the wizard's frame and pages by their control
// ids, clicks, types, ticks, selects, reads texts and states, waits for pages
// and message boxes, and reads back what an installation left (shortcuts,
// registry values, shell folders). It never uses screen coordinates, and
// never a plain SendMessage that would block on a hung target: every message
// goes through SendMessageTimeout or PostMessage.
//
// This file reads the script and runs it line by line; commands.cpp holds
// the commands, target.cpp finds setup.exe's windows and message boxes,
// list_view.cpp reads and sets the module list through setup.exe's memory,
// read_backs.cpp the screen, shortcuts, registry and shell folders, and
// output.cpp prints the records.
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
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "output.h"

namespace {

// ---- script -------------------------------------------------------------------

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\'))
                    ++i;
                word += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        out.push_back(word);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kdriver SCRIPT [RESULTS]\n");
        return 2;
    }
    if (argc == 3) {
        kdriver::results = std::fopen(argv[2], "wb");
        if (kdriver::results == nullptr) {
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
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        script.append(buffer, got);
    std::fclose(file);

    size_t start = 0;
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos)
            end = script.size();
        const std::string line = script.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        kdriver::runCommand(w);
    }
    kdriver::Record("done").print();
    return 0;
}
