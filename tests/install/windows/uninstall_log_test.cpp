#include <gtest/gtest.h>

#include "install/product_folder.h"
#include "install/uninstall_log.h"
#include "tests/install/windows/test_files.h"

#include <windows.h>

namespace {

// The layout is the profile calls' own: CRLF line ends, and (under wine) no
// blank line between sections.
std::string lines(std::initializer_list<const char*> texts)
{
    std::string out;
    for (const char* text : texts)
        out += std::string(text) + "\r\n";
    return out;
}

TEST(UninstallLog, NumbersEachSectionInTheOrderOfAppends)
{
    const std::string dir = freshFolder("log-order");
    UninstallLog log;
    ASSERT_TRUE(log.reset(dir.c_str()));
    EXPECT_EQ(std::string(log.path()), dir + "Uninstall.ini");

    const std::string first = dir + "Modules";
    log.append(dir.c_str(), "Dirs");
    log.append(first.c_str(), "Dirs");
    log.append("c:\\Kelmira\\Kelmira.exe", "Files");
    log.append("P\\Kelmira\\", "Dirs");
    log.append("P\\Kelmira\\", "Dirs");
    log.append("c:\\Kelmira\\Filters\\mpgdec.ax", "Filters");

    const std::string expected =
        lines({"[Dirs]", "count=4"}) + "1=" + dir + "\r\n" + "2=" + first + "\r\n" +
        lines({"3=P\\Kelmira\\", "4=P\\Kelmira\\", "[Files]", "count=1", "1=c:\\Kelmira\\Kelmira.exe",
               "[Filters]", "count=1", "1=c:\\Kelmira\\Filters\\mpgdec.ax"});
    EXPECT_EQ(readWholeFile(log.path()), expected);
}

TEST(UninstallLog, ResetStartsAFreshFile)
{
    const std::string dir = freshFolder("log-reset");
    ASSERT_TRUE(writeWholeFile(dir + "Uninstall.ini", "[Dirs]\r\ncount=7\r\n7=old\r\n"));
    UninstallLog log;
    // The old file goes only through a handle checked against the product
    // folder, which the run holds at that point.
    ASSERT_TRUE(productFolder.holdAccepted(dir.c_str()));
    EXPECT_TRUE(log.reset(dir.c_str()));
    productFolder.release();
    EXPECT_FALSE(fileExists(dir + "Uninstall.ini"));
    log.append("new", "Dirs");
    EXPECT_EQ(readWholeFile(dir + "Uninstall.ini"), lines({"[Dirs]", "count=1", "1=new"}));
}

TEST(UninstallLog, ACountThatIsNotANumberStartsOverAtOne)
{
    const std::string dir = freshFolder("log-bad-count");
    UninstallLog log;
    log.reset(dir.c_str());
    ASSERT_TRUE(writeWholeFile(log.path(), "[Files]\r\ncount=many\r\n1=first\r\n2=second\r\n"));
    log.append("replaced", "Files");
    EXPECT_EQ(readWholeFile(log.path()),
              lines({"[Files]", "count=1", "1=replaced", "2=second"}));
}

TEST(UninstallLog, WritesNothingBeforeAResetOrWhenThePathDoesNotFit)
{
    UninstallLog log;
    EXPECT_FALSE(log.append("text", "Dirs"));

    const std::string dir = freshFolder("log-too-long");
    const std::string longDir = dir + std::string(installpath::kPathSize - 13 - dir.size(), 'd') + "\\";
    EXPECT_FALSE(log.reset(longDir.c_str()));  // + "Uninstall.ini" is 260 characters
    EXPECT_STREQ(log.path(), "");
    EXPECT_FALSE(log.append("text", "Dirs"));
}

}  // namespace
