#include "install/entry_name_check.h"

#include <gtest/gtest.h>

namespace {

using installpath::isSafeEntryName;

struct NameCase {
    const char* name;
    bool safe;
};

// The one rule for names that setup.exe writes and Uninstall.exe deletes.
TEST(EntryNameCheck, DecidesEveryKindOfName)
{
    const NameCase cases[] = {
        // Names that stay below the folder and name a file there.
        {"Kelmira.exe", true},
        {"Modules\\boot\\24", true},
        {"Filters\\mpgdec.ax", true},
        {"Modules/Wendra.Module", true},  // '/' is a separator too, and harmless here
        {".hidden", true},
        {"a..b", true},  // dots inside a name climb nowhere
        {"..a", true},
        {"Readme...txt", true},
        {"", true},                    // the folder itself
        {"Docs\\\\Readme.txt", true},  // an empty component names nothing new
        // Names that look like devices and are not.
        {"CONSOLE.txt", true},
        {"Docs\\con_notes.txt", true},
        {"auxiliary", true},
        {"COM10", true},
        {"LPT", true},
        {"nulx.txt", true},
        {"x.nul", true},  // only the part before the first dot counts
        {"COMa", true},

        // Names that would land outside.
        {"..", false},
        {"..\\Windows\\system32\\x.dll", false},
        {"../x.dll", false},
        {"Modules\\..\\..\\x.dll", false},
        {"Modules/../../x.dll", false},
        {"Modules\\..", false},
        {"\\Windows\\x.dll", false},  // absolute on the current drive
        {"/etc/x", false},
        {"\\\\server\\share\\x", false},  // UNC
        {"\\\\?\\C:\\x", false},          // device path
        {"C:\\boot.ini", false},          // drive letter
        {"C:boot.ini", false},            // drive-relative
        {"Kelmira.exe:stream", false},    // another file's stream
        {"... \\x", false},               // Windows trims trailing dots and blanks to ".."
        {"Modules\\.. \\x", false},
        {"Modules\\. .\\x", false},
        {"Modules\\...", false},

        // Names that Windows reads as another name: trailing dots and blanks.
        {"Docs\\Readme.txt.", false},
        {"Docs\\Readme.txt ", false},
        {"Docs.\\Readme.txt", false},
        {"data\\.\\file.txt", false},

        // Device names, in any case, with an extension, with blanks before it.
        {"Docs\\NUL", false},
        {"Docs\\aux.txt", false},
        {"Docs\\COM1.txt", false},
        {"Docs\\nul .txt", false},
        {"con", false},
        {"Prn.log.txt", false},
        {"com0", false},
        {"LPT9.dat", false},
        {"Docs\\COM\xB9", false},  // superscript one
        {"lpt\xB2.txt", false},    // superscript two
        {"LPT\xB3", false},        // superscript three
        {"CONIN$", false},
        {"conout$.log", false},
        {"NUL\\Readme.txt", false},  // a device as a folder, too
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(isSafeEntryName(c.name), c.safe) << '"' << c.name << '"';
}

}  // namespace
