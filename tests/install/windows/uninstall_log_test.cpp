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

    const std::string expected = lines({"[Dirs]", "count=4"}) + "1=" + dir + "\r\n" + "2=" + first +
                                 "\r\n" +
                                 lines({"3=P\\Kelmira\\", "4=P\\Kelmira\\", "[Files]", "count=1",
                                        "1=c:\\Kelmira\\Kelmira.exe", "[Filters]", "count=1",
                                        "1=c:\\Kelmira\\Filters\\mpgdec.ax"});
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

// An old log that is not a plain file of the held product folder is not
// deleted (nor anything it leads to), and the run is refused: the new lines
// would otherwise be added to whatever stays there.
TEST(UninstallLog, AnOldLogThatIsNotThePlainFileOfTheHeldFolderIsLeftAndRefused)
{
    const std::string victim = freshFolder("log-victim") + "Uninstall.ini";
    const char kOld[] = "[Dirs]\r\ncount=1\r\n1=C:\\windows\\\r\n";
    const std::string other = freshFolder("log-other-folder");
    const struct {
        const char* what;
        void (*make)(const std::string& log, const std::string& victim, const char* old);
        bool hold;         // the log's folder held, as the run holds it
        const char* kept;  // what must still be there afterwards
    } cases[] = {
        {"a link to another product's log",
         [](const std::string& log, const std::string& v, const char*) {
             ASSERT_TRUE(makeHostSymlink(log, v));
         },
         true, "victim"},
        {"a folder",
         [](const std::string& log, const std::string&, const char*) {
             ASSERT_TRUE(CreateDirectoryA(log.c_str(), nullptr));
         },
         true, "folder"},
        {"a plain file, but no folder held",
         [](const std::string& log, const std::string&, const char* old) {
             ASSERT_TRUE(writeWholeFile(log, old));
         },
         false, "log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshFolder("log-refused");
        const std::string logPath = dir + "Uninstall.ini";
        ASSERT_TRUE(writeWholeFile(victim, kOld));
        c.make(logPath, victim, kOld);
        if (c.hold) {
            ASSERT_TRUE(productFolder.holdAccepted(dir.c_str()));
        } else {
            ASSERT_TRUE(productFolder.holdAccepted(other.c_str()));  // another folder
        }
        UninstallLog log;
        EXPECT_FALSE(log.reset(dir.c_str()));
        productFolder.release();
        EXPECT_STREQ(log.path(), "");
        EXPECT_FALSE(log.append("new", "Dirs"));
        EXPECT_EQ(readWholeFile(victim), kOld);
        const std::string kept = c.kept;
        if (kept == "folder") {
            EXPECT_TRUE(directoryExists(logPath));
        } else {
            EXPECT_EQ(readWholeFile(logPath), kOld);  // through the link: the victim's bytes
        }
        if (kept == "victim")
            removeHostLink(logPath);  // wine's DeleteFileA would delete the victim
    }
}

TEST(UninstallLog, ACountThatIsNotANumberStartsOverAtOne)
{
    const std::string dir = freshFolder("log-bad-count");
    UninstallLog log;
    log.reset(dir.c_str());
    ASSERT_TRUE(writeWholeFile(log.path(), "[Files]\r\ncount=many\r\n1=first\r\n2=second\r\n"));
    log.append("replaced", "Files");
    EXPECT_EQ(readWholeFile(log.path()), lines({"[Files]", "count=1", "1=replaced", "2=second"}));
}

TEST(UninstallLog, WritesNothingBeforeAResetOrWhenThePathDoesNotFit)
{
    UninstallLog log;
    EXPECT_FALSE(log.append("text", "Dirs"));

    const std::string dir = freshFolder("log-too-long");
    const std::string longDir =
        dir + std::string(installpath::kPathSize - 13 - dir.size(), 'd') + "\\";
    EXPECT_FALSE(log.reset(longDir.c_str()));  // + "Uninstall.ini" is 260 characters
    EXPECT_STREQ(log.path(), "");
    EXPECT_FALSE(log.append("text", "Dirs"));
}

}  // namespace
