// graphedt.exe is a placeholder: it says what it is in a message box and ends
// when that is closed.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace payload_test;

TEST(GraphEditPlaceholder, SaysWhatItIsAndEndsWhenClosed)
{
    Process process = startProgram(stagedFile("graphedt.exe"), "");
    ASSERT_NE(process.process, nullptr);
    HWND box = waitForWindow(process, "#32770", 30000);
    ASSERT_NE(box, nullptr) << "no message was shown";
    char title[128] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(box, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    EXPECT_STREQ(title, "GraphEdit (sample product)");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(finishProgram(process, 30000), 0);
}

}  // namespace
