// kelpack x: every entry written below the destination in one pass, and
// nothing written where it should not be.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "cli_archives.h"
#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::contains;
using clitest::Sandbox;
using testsupport::ArchiveBuilder;
using testsupport::Bytes;

using Tree = std::vector<std::string>;

// The sandbox's tree without kelpack's own scratch directory.
Tree treeOutsideWork(const Sandbox& box)
{
    Tree tree;
    // rfind with position 0 can match only at the very start, so it is a prefix test: a "work/"
    // deeper in the tree stays in the result.
    for (const std::string& name : box.tree())
        if (name.rfind("work/", 0) != 0)
            tree.push_back(name);
    return tree;
}

// Gives 0 when the path cannot be read, so a missing file shows up as a wrong time in the
// comparison.
std::time_t modificationTime(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

TEST(ExtractCommand, WritesFilesAndDirectoriesBelowTheDestination)
{
    Sandbox box;
    // Zero bytes, a CR LF pair and 0x1A: contents that C-string handling or a text-mode write
    // could cut or change.
    const Bytes binary = {0x00, 0x0D, 0x0A, 0xFF, 0x1A, 0x00};
    testsupport::FileHeaderFields timed =
        clitest::storedFields("Docs\\Readme.txt", testsupport::bytesOf("read me"));
    // The seconds are even because a DOS time counts them in steps of two; an odd value could not
    // come back exactly.
    timed.fileTime = testsupport::dosTime(2021, 7, 4, 9, 30, 12);
    ArchiveBuilder builder;
    // The archive is marked solid, and the three files after the first carry kSolid as well, so
    // they continue the run that the first one starts.
    builder.setSolid(true)
        .directory("Docs")
        .directory("Empty\\Inner")
        .file(timed, testsupport::bytesOf("read me"))
        // No directory entries for this one: its directories come from its name.
        .storedFile("Sub/Deep\\data.bin", binary, testsupport::flags::kSolid)
        .storedFile("top.txt", "new top", testsupport::flags::kSolid)
        .storedFile("zero.txt", "", testsupport::flags::kSolid);
    const std::string archive = box.write("in/good.rar", builder.bytes());
    // The longer old contents matter: writing over them without cutting the file off would leave a
    // tail behind "new top".
    box.write("out/top.txt", "old top, longer than the new one");  // replaced

    const clitest::CliResult result = box.run({"x", archive, "out"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Counts entries, not what appears on disk: the tree below has five directories, but only Docs
    // and Empty\Inner are entries. Empty, Sub and Sub/Deep are made on the way.
    EXPECT_EQ(result.out, archive + ": 4 files and 2 directories extracted to out\n");
    EXPECT_EQ(box.tree("out"), (Tree{"Docs/", "Docs/Readme.txt", "Empty/", "Empty/Inner/", "Sub/",
                                     "Sub/Deep/", "Sub/Deep/data.bin", "top.txt", "zero.txt"}));
    EXPECT_EQ(box.read("out/Docs/Readme.txt"), "read me");
    EXPECT_EQ(box.read("out/Sub/Deep/data.bin"), std::string(binary.begin(), binary.end()));
    EXPECT_EQ(box.read("out/top.txt"), "new top");
    EXPECT_EQ(box.read("out/zero.txt"), "");

    std::tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 6;
    local.tm_mday = 4;
    local.tm_hour = 9;
    local.tm_min = 30;
    local.tm_sec = 12;
    // -1 lets mktime work out whether daylight saving applied on that date. The stored time is
    // local and carries no zone.
    local.tm_isdst = -1;
    EXPECT_EQ(modificationTime(box.path("out/Docs/Readme.txt")), std::mktime(&local));
}

TEST(ExtractCommand, DefaultsToTheCurrentDirectory)
{
    Sandbox box;
    ArchiveBuilder builder;
    builder.storedFile("here\\file.txt", "contents");
    const std::string archive = box.write("in/here.rar", builder.bytes());
    // With no destination the entry lands in the directory the command runs in, which is the
    // sandbox's root, as the read below shows.
    const clitest::CliResult result = box.run({"x", archive});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(box.read("here/file.txt"), "contents");
}

TEST(ExtractCommand, LeavesOutADamagedEntryAndKeepsWhatWasThere)
{
    Sandbox box;
    ArchiveBuilder builder;
    builder.storedFile("good.txt", "good");
    clitest::addDamagedFile(builder, "bad.txt", "bad data");
    clitest::addDamagedFile(builder, "deep\\er\\bad.txt", "bad data");  // leaves no directory
    builder.storedFile("after.txt", "after");
    const std::string archive = box.write("in/damaged.rar", builder.bytes());
    box.write("out/bad.txt", "the file from before");

    // bad.txt already exists in out, while deep\er does not exist; the run has to leave both as
    // they are.
    const clitest::CliResult result = box.run({"x", archive, "out"});
    // One bad entry makes the status 1 although the entries around it are extracted.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(contains(result.err, "kelpack: " + archive + ": bad.txt: CRC mismatch"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "not written")) << result.err;
    EXPECT_EQ(box.tree("out"), (Tree{"after.txt", "bad.txt", "good.txt"}));
    // Holds only if the old file stays untouched until the new contents have passed their CRC
    // check. Opening the target for writing straight away would already have destroyed it.
    EXPECT_EQ(box.read("out/bad.txt"), "the file from before");
    EXPECT_EQ(box.read("out/good.txt"), "good");
    EXPECT_EQ(box.read("out/after.txt"), "after");
}

TEST(ExtractCommand, RefusesEveryNameThatWouldLeaveTheDestination)
{
    Sandbox box;
    // The absolute names point into the sandbox, so that a fault would show
    // there instead of touching the rest of the machine.
    const std::string root = box.root().string();
    // The same absolute path spelled with backslashes, because entry names may use either
    // separator.
    std::string backslashRoot = root;
    for (char& c : backslashRoot)
        if (c == '/')
            c = '\\';
    // Climbing with either separator, absolute paths in both spellings, and drive letters with and
    // without a separator. The last name begins inside the destination: ok goes down one level,
    // the two ".." go up two, and it ends beside dest.
    const std::vector<std::string> hostile = {
        "..\\evil1.txt",     "a/../../evil2.txt",           "...\\evil3.txt",
        root + "/evil4.txt", backslashRoot + "\\evil5.txt", "C:\\evil6.txt",
        "c:evil7.txt",       "ok\\..\\..\\evil8.txt",
    };
    ArchiveBuilder builder;
    builder.storedFile("ok\\fine.txt", "fine");
    for (const std::string& name : hostile)
        builder.storedFile(name, "evil");
    // A directory entry has to be refused like a file, or an empty directory would appear outside.
    builder.directory("..\\evil-dir");
    // Comes after all the refused names, so its presence in dest shows that a refusal skips one
    // entry and does not end the run.
    builder.storedFile("last.txt", "last");
    const std::string archive = box.write("in/hostile.rar", builder.bytes());

    const clitest::CliResult result = box.run({"x", archive, "dest"});
    EXPECT_EQ(result.exitStatus, 1);
    // Compares the whole sandbox rather than dest alone, since an escaped file would land beside
    // dest. That is why the archive itself is in the list.
    EXPECT_EQ(treeOutsideWork(box), (Tree{"dest/", "dest/last.txt", "dest/ok/", "dest/ok/fine.txt",
                                          "in/", "in/hostile.rar"}));
    std::vector<std::string> refused = hostile;
    refused.push_back("..\\evil-dir");
    for (const std::string& name : refused)
        EXPECT_TRUE(contains(result.err, "kelpack: " + archive + ": " + name + ": refused"))
            << name << "\n"
            << result.err;
}

TEST(ExtractCommand, ReportsWhatCannotBeWrittenAsAnInputOutputError)
{
    Sandbox box;
    ArchiveBuilder builder;
    // The order matters: first.txt is written as a file, and the third entry then needs a
    // directory of that same name. z.txt comes last to show that the run goes on.
    builder.storedFile("first.txt", "first")
        .storedFile("blocked", "x")
        .storedFile("first.txt\\under-a-file.txt", "y")
        .storedFile("z.txt", "z");
    const std::string archive = box.write("in/io.rar", builder.bytes());

    // A destination that is a file.
    box.write("plainfile", "not a directory");
    clitest::CliResult result = box.run({"x", archive, "plainfile"});
    // Status 2 is for input and output errors; damaged or refused entries give 1 in the tests
    // above.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(
        contains(result.err, "kelpack: " + archive + ": cannot use the destination plainfile"))
        << result.err;

    // An entry whose place is taken by a directory: the others still come out.
    fs::create_directories(box.root() / "out" / "blocked" / "inside");
    // The same archive meets two obstacles in one run: a directory with something inside where the
    // file `blocked` belongs, and first.txt where a directory is needed. Each is reported under
    // its own entry name.
    result = box.run({"x", archive, "out"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(
        contains(result.err, "kelpack: " + archive + ": blocked: cannot put the file in place"))
        << result.err;
    EXPECT_TRUE(
        contains(result.err, "kelpack: " + archive +
                                 ": first.txt\\under-a-file.txt: cannot create the directory"))
        << result.err;
    // The directory in the way keeps its contents, and the entries before and after the failures
    // are both there.
    EXPECT_EQ(box.tree("out"), (Tree{"blocked/", "blocked/inside/", "first.txt", "z.txt"}));
}

// Names that only Windows reads as devices are plain files here: the native
// kelpack writes them (kelpack.exe refuses them, see kelpack_exe_cli.sh).
TEST(ExtractCommand, WritesNamesThatAreDevicesOnlyOnWindows)
{
    Sandbox box;
    ArchiveBuilder builder;
    // Covers a device name with an extension, one in mixed case inside a folder, a numbered one
    // and a bare one.
    builder.storedFile("aux.c", "int main(void) { return 0; }")
        .storedFile("include\\Con.h", "#pragma once")
        .storedFile("com1.txt", "serial")
        .storedFile("NUL", "nothing");
    const std::string archive = box.write("in/names.rar", builder.bytes());
    const clitest::CliResult result = box.run({"x", archive, "out"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The expected order is by byte value, so the capitals of NUL sort before the lowercase names.
    EXPECT_EQ(box.tree("out"), (Tree{"NUL", "aux.c", "com1.txt", "include/", "include/Con.h"}));
    EXPECT_EQ(box.read("out/include/Con.h"), "#pragma once");
    EXPECT_EQ(box.read("out/com1.txt"), "serial");
}

// Takes calendar values as people write them and shifts them to what std::tm counts: year 2019 and
// month 5 become 119 and 4. Daylight saving is left to mktime, as the DOS times in the archives
// are local.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Gives 0 when the path cannot be read. That would also satisfy a check for cleared write bits, so
// such a check needs a second one that proves the file is there.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Folder times come back although the folders' files were written after
// them; the read-only attribute clears every write bit and keeps the rest.
TEST(ExtractCommand, RestoresFolderTimesAndTheReadOnlyAttribute)
{
    Sandbox box;
    testsupport::FileHeaderFields docs;
    docs.name = "Docs";
    docs.flags = testsupport::flags::kHasData | testsupport::flags::kDirectory;
    docs.attributes = 0x10;
    docs.fileTime = testsupport::dosTime(2019, 5, 6, 7, 8, 10);
    // A copy of docs, so only the name and the time differ. Locked below is copied the same way
    // and keeps the time of Docs too.
    testsupport::FileHeaderFields inner = docs;
    inner.name = "Docs\\Inner";
    inner.fileTime = testsupport::dosTime(2018, 1, 2, 3, 4, 6);
    testsupport::FileHeaderFields locked = docs;
    locked.name = "Locked";
    // 0x10 for a directory plus 0x01 for read-only.
    locked.attributes = 0x11;
    testsupport::FileHeaderFields readOnly =
        clitest::storedFields("Docs\\Inner\\ro.txt", testsupport::bytesOf("keep"));
    // 0x20 for archive plus 0x01 for read-only.
    readOnly.attributes = 0x21;
    readOnly.fileTime = testsupport::dosTime(2020, 1, 1, 0, 0, 0);
    ArchiveBuilder builder;
    // The folders come before their files on purpose. Writing Docs\rw.txt later changes the time
    // of Docs, and Locked still has to take inside.txt, so times and the read-only attribute of
    // folders can only be applied once their contents are written.
    builder.file(docs)
        .file(inner)
        .file(locked)
        .file(readOnly, testsupport::bytesOf("keep"))
        .storedFile("Docs\\rw.txt", "change me")
        .storedFile("Locked\\inside.txt", "inside");
    const std::string archive = box.write("in/attributes.rar", builder.bytes());

    for (int round = 0; round < 2; ++round) {  // the second replaces the read-only file
        const clitest::CliResult result = box.run({"x", archive, "out"});
        ASSERT_EQ(result.exitStatus, 0) << round << "\n" << result.err;
        // Creating Inner and rw.txt sets the folder's time to now, so the stored time survives
        // only if it is set afterwards.
        EXPECT_EQ(modificationTime(box.path("out/Docs")), localTime(2019, 5, 6, 7, 8, 10));
        EXPECT_EQ(modificationTime(box.path("out/Docs/Inner")), localTime(2018, 1, 2, 3, 4, 6));
        EXPECT_EQ(modificationTime(box.path("out/Docs/Inner/ro.txt")),
                  localTime(2020, 1, 1, 0, 0, 0));
        // 0222 is the write bit of owner, group and others. The check for 0400 on the next line
        // shows that the file exists and its owner can still read it.
        EXPECT_EQ(modeOf(box.path("out/Docs/Inner/ro.txt")) & 0222, 0u);
        EXPECT_NE(modeOf(box.path("out/Docs/Inner/ro.txt")) & 0400, 0u);
        // The counterpart: a file without the read-only attribute keeps its owner's write bit.
        EXPECT_NE(modeOf(box.path("out/Docs/rw.txt")) & 0200, 0u);
        EXPECT_EQ(modeOf(box.path("out/Locked")) & 0222, 0u);
        // Proves that the file reached the folder even though the folder ends up without write
        // bits.
        EXPECT_EQ(box.read("out/Locked/inside.txt"), "inside");
        // Let the next round (and the sandbox's clean-up) write there again.
        fs::permissions(box.root() / "out" / "Locked", fs::perms::owner_write,
                        fs::perm_options::add);
    }
}

// A packed file of several megabytes, decoded through the window many times
// over, comes out whole from x and passes t: its pieces are the file.
TEST(ExtractCommand, WritesALargePackedFileInPiecesExactly)
{
    Sandbox box;
    std::string text;
    unsigned state = 12345;
    // Adds lines until the text has at least 3 << 20 = 3145728 bytes. The fixed seed makes it the
    // same on every run, and unsigned overflow wraps by definition. The words repeat while the
    // numbers vary, so the text packs well without being one endless repetition.
    while (text.size() < (3u << 20)) {
        state = state * 1103515245u + 12345u;
        text += "record " + std::to_string(state % 5000) + " of the large file\n";
    }
    box.write("tree/large.txt", text);
    const std::string archive = box.path("large.rar");
    // Both methods use the same output path, so the second x replaces the file of the first. Its
    // exit status has to be checked, since an old copy left in place would have the same contents.
    for (const char* method : {"-m1", "-m0"}) {
        ASSERT_EQ(box.run({"a", method, archive, box.path("tree")}).exitStatus, 0);
        const clitest::CliResult tested = box.run({"t", archive});
        EXPECT_EQ(tested.exitStatus, 0) << method << tested.err;
        const clitest::CliResult result = box.run({"x", archive, "out"});
        ASSERT_EQ(result.exitStatus, 0) << method << result.err;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, megabytes each, on
        // a mismatch.
        EXPECT_TRUE(box.read("out/large.txt") == text) << method;
    }
}

}  // namespace
