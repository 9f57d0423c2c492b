#include "install/entry_name_check.h"

#include <gtest/gtest.h>

namespace {

using installpath::isSafeEntryName;

TEST(EntryNameCheck, AcceptsNamesThatStayBelowTheDirectory)
{
    const char* const names[] = {
        "Kelmira.exe",
        "Modules\\boot\\24",
        "Filters\\mpgdec.ax",
        "Modules/Wendra.Module",  // '/' is a separator too, and harmless here
        ".hidden",
        "a..b",                   // dots inside a name climb nowhere
        "..a",
        "data\\.\\file.txt",      // "." stays where it is
        "Readme...txt",
        "",                       // the directory itself
    };
    for (const char* name : names)
        EXPECT_TRUE(isSafeEntryName(name)) << name;
}

TEST(EntryNameCheck, RefusesNamesThatWouldLandOutside)
{
    const char* const names[] = {
        "..",
        "..\\Windows\\system32\\x.dll",
        "../x.dll",
        "Modules\\..\\..\\x.dll",
        "Modules/../../x.dll",
        "Modules\\..",
        "\\Windows\\x.dll",      // absolute on the current drive
        "/etc/x",
        "\\\\server\\share\\x",  // UNC
        "\\\\?\\C:\\x",          // device path
        "C:\\boot.ini",          // drive letter
        "C:boot.ini",            // drive-relative
        "Kelmira.exe:stream",    // another file's stream
        "... \\x",               // Windows trims trailing dots and blanks to ".."
        "Modules\\.. \\x",
        "Modules\\. .\\x",
        "Modules\\...",
    };
    for (const char* name : names)
        EXPECT_FALSE(isSafeEntryName(name)) << name;
}

}  // namespace
