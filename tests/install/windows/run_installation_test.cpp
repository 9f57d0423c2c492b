/*
 * Runs the whole installation against small archives built in memory and checks what it leaves
 * behind. Each archive is carried as a resource in a module, setupState.instance is pointed at
 * that module, and runInstallation() walks the entries into a folder under the temp directory. The
 * tests then compare the files on disk, the sections of Uninstall.ini, the recorded progress
 * positions, the messages and the wizard page. Wizard state and the test doubles are global, so
 * resetWizard() has to come before a test sets its own choices, and those before the run.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "install/installation_run.h"
#include "install/shell_integration.h"
#include "support/archive_builder.h"
#include "tests/install/windows/embedded_archive.h"
#include "tests/install/windows/test_files.h"
#include "tests/install/windows/wizard_doubles.h"
#include "wizard/localized_text.h"
#include "wizard/module_table.h"

namespace {

using testsupport::ArchiveBuilder;
using testsupport::Bytes;
using Lines = std::vector<std::string>;

// Three different texts, so that bytes written under the wrong entry's name show up when the files
// are read back.
const char kFilter[] = "filter bytes";
const char kProgram[] = "MZ program bytes";
const char kModule[] = "EPG module";

// Six entries: a directory, two files, a module that the defaults turn off,
// a directory that repeats a fixed one, and a module that stays on.
ArchiveBuilder sampleArchive()
{
    // The order of the entries matters to the tests: progress steps and log lines are counted
    // along it. The first file carries no solid flag because it has no earlier data to continue
    // from, while the files after it do.
    ArchiveBuilder b;
    b.setSolid(true);
    b.directory("Filters");
    b.storedFile("Filters\\mpgdec.ax", kFilter);
    b.storedFile("Kelmira.exe", kProgram, testsupport::flags::kSolid);
    b.storedFile("Modules\\Fellick.Module", "WinLirc module", testsupport::flags::kSolid);
    b.directory("Modules\\boot\\24");
    b.storedFile("Modules\\Wendra.Module", kModule, testsupport::flags::kSolid);
    return b;
}

// A stored entry whose CRC does not match its bytes.
void damagedFile(ArchiveBuilder& b, const std::string& name, const std::string& text)
{
    // Pack size and unpacked size are equal because the entry is stored without compression.
    // Flipping the lowest bit of the true CRC guarantees a mismatch whatever the text is, so only
    // the checksum is wrong and the header stays well formed.
    testsupport::FileHeaderFields fields;
    fields.name = name;
    fields.flags |= testsupport::flags::kSolid;
    fields.packSize = fields.unpSize = static_cast<std::uint32_t>(text.size());
    fields.fileCrc = testsupport::crc32(testsupport::bytesOf(text)) ^ 1u;
    b.file(fields, testsupport::bytesOf(text));
}

// "count" and the numbered lines of one section, in the file's order.
Lines section(const std::string& iniPath, const char* name)
{
    // The API fills the buffer with null-terminated strings one after another and returns their
    // total length without the final extra null. For "count=1" and "1=a" that length is 12, and
    // the offset goes 0, 8, 12 and stops. A section that does not exist has length 0 and gives an
    // empty list.
    char buffer[32768];
    const DWORD length = GetPrivateProfileSectionA(name, buffer, sizeof buffer, iniPath.c_str());
    Lines lines;
    for (DWORD at = 0; at < length;) {
        const std::string line(buffer + at);
        lines.push_back(line);
        at += static_cast<DWORD>(line.size()) + 1;
    }
    return lines;
}

// Builds what section() should return for these values: "a" and "b" give "count=2", "1=a", "2=b".
// An empty list gives "count=0", which is not the same as a missing section; a test that expects
// no section compares with Lines() instead.
Lines numbered(const std::vector<std::string>& values)
{
    Lines lines{"count=" + std::to_string(values.size())};
    for (std::size_t i = 0; i < values.size(); ++i)
        lines.push_back(std::to_string(i + 1) + "=" + values[i]);
    return lines;
}

// Gives each test its own folder and clears the shortcuts before and after it. The product folder
// dir_ is only named here, not created, because the run has to make it itself. Tests that need one
// plain run call run(); those that loop over cases or use special paths set up the wizard on their
// own.
class InstallationRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // freshFolder() returns the path with a trailing backslash, so a name can be appended
        // directly. The test's name keeps the folders of different tests apart.
        folder_ = freshFolder(std::string("run-") + info->name());
        dir_ = folder_ + "Kelmira";  // the run appends the backslash
        // The table is global, so it is cleared to keep one test's modules out of the next.
        moduleTable.fill(false);
        programs_ = specialFolder(ShortcutPlace::ProgramsMenu);
        desktop_ = specialFolder(ShortcutPlace::Desktop);
        // The shortcuts land in the user's own Programs menu and desktop, outside folder_, so
        // emptying that folder does not remove what an earlier run left.
        removeShortcuts();
    }
    void TearDown() override
    {
        removeShortcuts();
        closeWizard();
    }
    void removeShortcuts()
    {
        removeTree(programs_ + "\\Kelmira");
        DeleteFileA((desktop_ + "\\Kelmira.lnk").c_str());
    }

    // Runs the installation over `archive` from page 5, as the wizard does.
    void run(const ArchiveBuilder& archive)
    {
        // The carrier has to live until runInstallation() returns, since the archive is read from
        // its module.
        EmbeddedArchive carrier(archive.bytes(), folder_);
        ASSERT_NE(carrier.module(), nullptr) << "no module with the archive resource";
        // The reset comes first because it clears the recorded messages and positions; everything
        // set below it is meant to last into the run.
        resetWizard(dir_.c_str());
        setupState.instance = carrier.module();
        doubles.interveneAfterPositions = interveneAfter_;
        doubles.intervene = intervene_;
        configure();
        runInstallation();
    }
    // Called after the reset and just before the run, so a choice made in an override is not wiped
    // again.
    virtual void configure() {}

    // Something done to the file system between two entries, once the run
    // has made the product folder (see WizardDoubles::intervene).
    void interveneAfter(int positions, std::function<void()> change)
    {
        // Only stored here, since run() resets the wizard first and hands both values to the
        // doubles afterwards. It therefore has to be called before run().
        interveneAfter_ = positions;
        intervene_ = std::move(change);
    }

    std::string log() const { return dir_ + "\\Uninstall.ini"; }
    // An empty name gives the product folder with its trailing backslash, which is the form in
    // which the log records it.
    std::string at(const char* relative) const { return dir_ + "\\" + relative; }
    // The four directories logged before any archive entry, in log order. Only the first ends in a
    // backslash.
    Lines fixedDirs() const
    {
        return {at(""), at("Modules"), at("Modules\\boot"), at("Modules\\boot\\24")};
    }

    std::string folder_;
    std::string dir_;
    std::string programs_;
    std::string desktop_;
    // A number of steps cannot be negative, so -1 means that nothing intervenes.
    int interveneAfter_ = -1;
    std::function<void()> intervene_;
};

// Same fixture with the decoder filters chosen, which is what makes the run write a Filters
// section to the log.
class CompleteRun : public InstallationRun {
protected:
    void configure() override { setupState.registerDecoderFilters = true; }
};

TEST_F(CompleteRun, WritesTheEntriesLogsEverythingAndFillsTheBar)
{
    run(sampleArchive());

    EXPECT_FALSE(setupState.aborted);
    EXPECT_FALSE(setupState.errorReported);
    EXPECT_TRUE(setupState.pageDone);
    // The run starts on page 5 and moves one page on when it succeeds.
    EXPECT_EQ(setupState.page, 6);
    EXPECT_TRUE(doubles.messages.empty());
    EXPECT_STREQ(setupState.installDir, (dir_ + "\\").c_str());

    EXPECT_EQ(doubles.rangeMaximum, 8);         // six entries + 2
    EXPECT_EQ(doubles.positions, range(1, 8));  // 1 to 6, then 7 and 8

    EXPECT_EQ(readWholeFile(at("Filters\\mpgdec.ax")), kFilter);
    EXPECT_EQ(readWholeFile(at("Kelmira.exe")), kProgram);
    EXPECT_EQ(readWholeFile(at("Modules\\Wendra.Module")), kModule);
    EXPECT_FALSE(fileExists(at("Modules\\Fellick.Module")));  // turned off: no file, no line
    EXPECT_TRUE(directoryExists(at("Modules\\boot\\24")));

    const std::string p = programs_ + "\\Kelmira\\";
    // The log does not merge repeats. The four fixed directories are followed by the two from the
    // archive, one of them a second "Modules\boot\24", and by the Kelmira menu folder once for
    // each of its three shortcuts, so count is 4 + 2 + 3 = 9.
    Lines dirs = fixedDirs();
    for (const std::string& d : {at("Filters"), at("Modules\\boot\\24"), p, p, p})
        dirs.push_back(d);
    EXPECT_EQ(section(log(), "Dirs"), numbered(dirs));
    // Three archive files, then four shortcuts in the order they are made. The desktop link comes
    // second among them, between two Programs menu links.
    EXPECT_EQ(section(log(), "Files"),
              numbered({at("Filters\\mpgdec.ax"), at("Kelmira.exe"), at("Modules\\Wendra.Module"),
                        p + "Kelmira.lnk", desktop_ + "\\Kelmira.lnk", p + "Uninstall.lnk",
                        p + "GraphEdit.lnk"}));
    // The second filter is listed although the sample archive has no such entry, so this section
    // does not simply follow the extracted files.
    EXPECT_EQ(section(log(), "Filters"),
              numbered({at("Filters\\mpgdec.ax"), at("Filters\\mlcom.ax")}));

    EXPECT_TRUE(fileExists(p + "Kelmira.lnk"));
    EXPECT_TRUE(fileExists(p + "GraphEdit.lnk"));
    EXPECT_TRUE(fileExists(desktop_ + "\\Kelmira.lnk"));
    // These values come from the device row that is in force after a reset. It is not row 1 of the
    // settings file tests, which names the same device file but has CurDeviceID=16.
    EXPECT_EQ(section(at("Kelmira.ini"), "Modules"),
              Lines({"CurDeviceFile=Brenlo.Device", "CurDeviceID=0", "StartDevice=1"}));
}

TEST_F(InstallationRun, WithoutAnArchiveTheFixedDirectoriesAndCompletionStepsStillHappen)
{
    resetWizard(dir_.c_str());  // the test program itself: no "RARFILE" resource
    runInstallation();
    // No entries + 2, so only the two completion steps move the bar.
    EXPECT_EQ(doubles.rangeMaximum, 2);
    EXPECT_EQ(doubles.positions, range(1, 2));
    EXPECT_EQ(setupState.page, 6);
    EXPECT_TRUE(doubles.messages.empty());
    const std::string p = programs_ + "\\Kelmira\\";
    // Four fixed directories and the menu folder for three shortcuts: the completion logs the same
    // lines as after a full archive.
    Lines dirs = fixedDirs();
    for (int i = 0; i < 3; ++i)
        dirs.push_back(p);
    EXPECT_EQ(section(log(), "Dirs"), numbered(dirs));
    EXPECT_EQ(section(log(), "Filters"), Lines());  // no filter chosen: no section
    EXPECT_TRUE(fileExists(at("Kelmira.ini")));
}

// Cancel pressed during the pump after a given number of progress steps.
TEST_F(InstallationRun, ACancelStopsBeforeTheNextEntryAndSkipsTheCompletion)
{
    // extraDirs holds what the log lists after the fixed directories; files holds the complete
    // Files section.
    struct Case {
        int cancelAfter;
        Lines extraDirs;
        Lines files;
    };
    const Case cases[] = {
        {0, {}, {}},  // before the first entry
        {2, {at("Filters")}, {at("Filters\\mpgdec.ax")}},
        // After the skipped module's step: the directory entry after it is
        // not reached, and the module left no file.
        {4, {at("Filters")}, {at("Filters\\mpgdec.ax"), at("Kelmira.exe")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cancel after " + std::to_string(c.cancelAfter) + " steps");
        // SetUp() runs once for the test and not once per case, and a product folder left by the
        // case before would not be installed into.
        removeTree(dir_);
        EmbeddedArchive carrier(sampleArchive().bytes(), freshFolder("run-cancel-carrier"));
        ASSERT_NE(carrier.module(), nullptr);
        resetWizard(dir_.c_str());
        setupState.instance = carrier.module();
        setupState.registerDecoderFilters = true;
        // Step 2 is the one after "Filters\mpgdec.ax", step 4 the one after the module that is
        // turned off. A skipped entry thus counts as a step too.
        doubles.cancelAfterPositions = c.cancelAfter;
        runInstallation();

        EXPECT_TRUE(setupState.aborted);
        EXPECT_FALSE(setupState.errorReported);
        EXPECT_TRUE(setupState.pageDone);
        EXPECT_EQ(setupState.page, 8);  // 7 from the Cancel, then the run's step
        EXPECT_TRUE(doubles.messages.empty());
        // For the first case range(1, 0) is empty: the bar has not moved at all.
        EXPECT_EQ(doubles.positions, range(1, c.cancelAfter));
        Lines dirs = fixedDirs();
        dirs.insert(dirs.end(), c.extraDirs.begin(), c.extraDirs.end());
        EXPECT_EQ(section(log(), "Dirs"), numbered(dirs));
        // With no file logged the section is missing altogether, which reads as an empty list and
        // not as "count=0".
        EXPECT_EQ(section(log(), "Files"), c.files.empty() ? Lines() : numbered(c.files));
        // The filters were chosen above, yet nothing is logged for them, because that belongs to
        // the completion and a cancelled run never gets there.
        EXPECT_EQ(section(log(), "Filters"), Lines());
        EXPECT_FALSE(fileExists(at("Kelmira.ini")));
        EXPECT_FALSE(fileExists(programs_ + "\\Kelmira\\Kelmira.lnk"));
        EXPECT_FALSE(fileExists(at("Modules\\Fellick.Module")));
    }
}

TEST_F(InstallationRun, ADamagedEntryShowsTheExtractionMessageOnceAndEndsTheRun)
{
    for (const bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "Russian" : "English");
        // The second language needs a product folder that does not exist yet, just as the first
        // did.
        removeTree(dir_);
        ArchiveBuilder b;
        b.setSolid(true);
        b.directory("Filters");
        b.storedFile("Filters\\mpgdec.ax", kFilter);
        damagedFile(b, "Kelmira.exe", kProgram);
        // An intact entry behind the damaged one, to show that the run ends there and does not go
        // on to the next file.
        b.storedFile("graphedt.exe", "after the damage", testsupport::flags::kSolid);
        EmbeddedArchive carrier(b.bytes(), freshFolder("run-damaged-carrier"));
        ASSERT_NE(carrier.module(), nullptr);
        resetWizard(dir_.c_str());
        setupState.instance = carrier.module();
        setupState.russian = russian;
        runInstallation();

        EXPECT_TRUE(setupState.aborted);
        EXPECT_TRUE(setupState.errorReported);
        EXPECT_FALSE(setupState.pageDone);
        // Unlike a cancel, which ends on page 8, a failure leaves the wizard on the page where the
        // run began.
        EXPECT_EQ(setupState.page, 5);
        ASSERT_EQ(doubles.messages.size(), 1u);
        EXPECT_EQ(doubles.messages[0].text, loadStringWide(russian ? 9 : 3));
        EXPECT_TRUE(doubles.messages[0].defaultCaption);
        // The directory and the first file each took a step; the damaged third entry did not.
        EXPECT_EQ(doubles.positions, range(1, 2));
        // The damaged file is neither logged nor left on disk, while the entry completed before it
        // keeps both its line and its bytes.
        EXPECT_EQ(section(log(), "Files"), numbered({at("Filters\\mpgdec.ax")}));
        EXPECT_EQ(readWholeFile(at("Filters\\mpgdec.ax")), kFilter);
        EXPECT_FALSE(fileExists(at("Kelmira.exe")));
        EXPECT_FALSE(fileExists(at("graphedt.exe")));
        EXPECT_FALSE(fileExists(at("Kelmira.ini")));
    }
}

TEST_F(InstallationRun, ANameLeadingOutsideTheDirectoryIsAnExtractionFailure)
{
    ArchiveBuilder b;
    b.setSolid(true);
    b.storedFile("Kelmira.exe", kProgram);
    b.storedFile("..\\escaped.txt", "outside", testsupport::flags::kSolid);
    run(b);
    ASSERT_EQ(doubles.messages.size(), 1u);
    EXPECT_EQ(doubles.messages[0].text, loadStringWide(3));
    // ".." from the product folder leads to folder_, so this is where the file would have
    // appeared.
    EXPECT_FALSE(fileExists(folder_ + "escaped.txt"));
    EXPECT_EQ(section(log(), "Files"), numbered({at("Kelmira.exe")}));
    // Only Kelmira.exe counts as a step; the refused entry adds neither a step nor a log line.
    EXPECT_EQ(doubles.positions, range(1, 1));
    EXPECT_TRUE(setupState.errorReported);
}

TEST_F(InstallationRun, AFileThatCannotBeCreatedEndsTheRunWithItsPathInTheMessage)
{
    // A directory where the file should go, made once the run has made the
    // product folder (an existing folder is not installed into) and the
    // first entry. (A read-only file would do on Windows, but wine running
    // as root replaces it all the same.)
    interveneAfter(1, [this] { CreateDirectoryA(at("Kelmira.exe").c_str(), nullptr); });
    run(sampleArchive());

    ASSERT_EQ(doubles.messages.size(), 1u);
    EXPECT_EQ(doubles.messages[0].text, L"Create file or directory error !\n\"" +
                                            widenSystem(at("Kelmira.exe").c_str()) + L"\"");
    EXPECT_TRUE(doubles.messages[0].defaultCaption);
    EXPECT_TRUE(setupState.aborted);
    EXPECT_TRUE(setupState.errorReported);
    EXPECT_FALSE(setupState.pageDone);
    EXPECT_EQ(setupState.page, 5);
    // The directory "Filters" and the file in it. Kelmira.exe is the third entry and fails before
    // its step.
    EXPECT_EQ(doubles.positions, range(1, 2));
    // Logged before the attempt, so the uninstaller knows of it.
    EXPECT_EQ(section(log(), "Files"), numbered({at("Filters\\mpgdec.ax"), at("Kelmira.exe")}));
    EXPECT_FALSE(fileExists(at("Modules\\Wendra.Module")));
}

TEST_F(InstallationRun, APathBeyondItsBufferIsRefusedWithTheWriteMessage)
{
    // installDir of 240 characters (so the fixed directories fit) and an
    // entry name that takes the entry path past its 360 characters.
    const std::string longDir = folder_ + std::string(240 - folder_.size(), 'd');
    // The name has 5 + 130 = 135 characters. With 240 for the folder and 1 for the backslash the
    // entry path comes to 376, which is over 360.
    const std::string longName = "Data\\" + std::string(130, 'n');
    ArchiveBuilder b;
    b.storedFile(longName, "never written");
    EmbeddedArchive carrier(b.bytes(), folder_);
    ASSERT_NE(carrier.module(), nullptr);
    resetWizard(longDir.c_str());
    setupState.instance = carrier.module();
    runInstallation();

    ASSERT_EQ(doubles.messages.size(), 1u);
    // The message holds the complete path of 376 characters, not one cut to the size of the
    // buffer.
    EXPECT_EQ(doubles.messages[0].text, L"Create file or directory error !\n\"" +
                                            widenSystem((longDir + "\\" + longName).c_str()) +
                                            L"\"");
    EXPECT_TRUE(setupState.errorReported);
    EXPECT_EQ(doubles.positions, std::vector<int>());
}

TEST_F(InstallationRun, ADirectoryWithNoRoomForItsBackslashIsRefusedBeforeAnythingIsMade)
{
    // 259 characters and the terminating null fill MAX_PATH (260) exactly, so the backslash that
    // the run appends has no place. folder_ itself has to be shorter than 259, since the
    // subtraction is unsigned.
    const std::string fullDir = folder_ + std::string(259 - folder_.size(), 'd');
    resetWizard(fullDir.c_str());
    runInstallation();
    ASSERT_EQ(doubles.messages.size(), 1u);
    EXPECT_EQ(doubles.messages[0].text, L"Create file or directory error !\n\"" +
                                            widenSystem((fullDir + "\\").c_str()) + L"\"");
    // The directory stays as it was entered, without the backslash, although the message shows the
    // path with it.
    EXPECT_STREQ(setupState.installDir, fullDir.c_str());
    EXPECT_EQ(setupState.page, 5);
    EXPECT_EQ(doubles.positions, std::vector<int>());
}

TEST_F(InstallationRun, EachEntryGetsItsOwnBytesEvenUnderTheSameName)
{
    // The by-name lookup matches names regardless of case and separator and
    // would hand the second entry the first one's bytes; the walk does not.
    ArchiveBuilder b;
    b.setSolid(true);
    b.directory("Data");
    b.storedFile("Data\\readme.txt", "first", testsupport::flags::kSolid);
    b.storedFile("data/README.TXT", "second", testsupport::flags::kSolid);
    run(b);
    EXPECT_TRUE(doubles.messages.empty());
    // Both names lead to the same file on Windows, so the second entry overwrites the first.
    // Reading "first" here would mean that the second entry had been given the wrong bytes.
    EXPECT_EQ(readWholeFile(at("Data\\readme.txt")), "second");
}

}  // namespace
