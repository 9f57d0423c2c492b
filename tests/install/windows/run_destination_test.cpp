#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <functional>
#include <string>
#include <vector>

#include "install/installation_run.h"
#include "install/shell_integration.h"
#include "support/archive_builder.h"
#include "tests/install/windows/embedded_archive.h"
#include "tests/install/windows/test_files.h"
#include "tests/install/windows/wizard_doubles.h"
#include "wizard/localized_text.h"
#include "wizard/module_table.h"

// Runs whose destination is refused before anything is made, the run's
// destination made absolute, and files and folders that a link put in place
// during the run would redirect outside the product folder.
namespace {

using testsupport::ArchiveBuilder;

const char kProgram[] = "MZ program bytes";
const char kVictim[] = "somebody else's file";

std::wstring writeFailure(const std::string& path)
{
    return L"Create file or directory error !\n\"" + widenSystem(path.c_str()) + L"\"";
}

ArchiveBuilder docsArchive()
{
    ArchiveBuilder b;
    b.setSolid(true);
    b.directory("Docs");
    b.storedFile("Kelmira.exe", kProgram);
    b.storedFile("Docs\\Readme.txt", "the product's readme", testsupport::flags::kSolid);
    b.directory("Docs\\Sub");
    return b;
}

std::string currentDirectory()
{
    char path[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof path, path);
    return length > 0 && length < sizeof path ? std::string(path) : std::string();
}

class DestinationRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = freshFolder(std::string("destination-") + info->name());
        dir_ = folder_ + "Kelmira";
        moduleTable.fill(false);
        startDirectory_ = currentDirectory();
        removeShortcuts();
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(startDirectory_.c_str());
        removeShortcuts();
        closeWizard();
    }
    void removeShortcuts()
    {
        removeTree(specialFolder(ShortcutPlace::ProgramsMenu) + "\\Kelmira");
        DeleteFileA((specialFolder(ShortcutPlace::Desktop) + "\\Kelmira.lnk").c_str());
    }

    // Runs over `archive` with `destination` as typed on page 2.
    void run(const ArchiveBuilder& archive, const std::string& destination, int interveneAfter = -1,
             std::function<void()> change = nullptr)
    {
        EmbeddedArchive carrier(archive.bytes(), folder_);
        ASSERT_NE(carrier.module(), nullptr);
        resetWizard(destination.c_str());
        setupState.instance = carrier.module();
        doubles.interveneAfterPositions = interveneAfter;
        doubles.intervene = std::move(change);
        runInstallation();
    }

    // The run ended as failed on the write-failure message naming `path`.
    void expectRefused(const std::string& path, const std::vector<int>& positions)
    {
        ASSERT_EQ(doubles.messages.size(), 1u);
        EXPECT_EQ(doubles.messages[0].text, writeFailure(path));
        EXPECT_TRUE(setupState.aborted);
        EXPECT_TRUE(setupState.errorReported);
        EXPECT_FALSE(setupState.pageDone);
        EXPECT_EQ(setupState.page, 5);
        EXPECT_EQ(doubles.positions, positions);
    }

    std::string at(const char* relative) const { return dir_ + "\\" + relative; }

    std::string folder_;
    std::string dir_;
    std::string startDirectory_;
};

// What the run would leave in a folder that it took for the product folder.
void expectNoProductIn(const std::string& folder)
{
    for (const char* name : {"Uninstall.ini", "Kelmira.ini", "Kelmira.exe"})
        EXPECT_FALSE(fileExists(folder + name)) << folder << name;
    EXPECT_FALSE(directoryExists(folder + "Modules")) << folder;
}

TEST_F(DestinationRun, AnEmptyDestinationADriveRootOrAFullPathTooLongIsRefusedBeforeAnythingIsMade)
{
    const std::string windows = "C:\\windows\\";
    // Fits the edit box's 260 characters, but not once the current directory
    // is put in front of it.
    const std::string longRelative(259 - 60, 'r');
    const struct {
        std::string typed;
        std::string currentDirectory;
        std::string named;  // in the message
    } cases[] = {
        {"", folder_, ""},  // nothing typed: the message names nothing, as typed
        {"   ", folder_, "   "},
        {"C:\\", folder_, "C:\\"},
        {"C:\\windows\\..", folder_, "C:\\"},
        {"C:", "C:\\", "C:\\"},                 // the current directory of drive C
        {"\\", "C:\\", "C:\\"},                 // the root of the current drive
        {longRelative, folder_, longRelative},  // named as typed: the full path does not fit
    };
    ASSERT_GT(folder_.size() + longRelative.size(), 259u);
    // The old run wrote an empty destination's log and settings into the
    // Windows folder, and a root's fixed folders into the root.
    for (const std::string& folder : {std::string("C:\\"), windows, folder_})
        expectNoProductIn(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\" in " + c.currentDirectory);
        ASSERT_TRUE(SetCurrentDirectoryA(c.currentDirectory.c_str()));
        run(docsArchive(), c.typed);
        expectRefused(c.named, {});
        EXPECT_STREQ(setupState.installDir, c.typed.c_str());
        for (const std::string& folder : {std::string("C:\\"), windows, folder_})
            expectNoProductIn(folder);
    }
}

TEST_F(DestinationRun, AnExistingOrUncreatableFolderIsRefusedWithNothingWrittenOrLogged)
{
    const std::string missingParent = folder_ + "missing\\Kelmira";
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string typed;
        std::string untouched;  // a file that was there and stays as it was
    } cases[] = {
        // Under wine every folder reads back as owned by the user, so any
        // folder that is already there is refused.
        {"an existing folder",
         [](const std::string& d) {
             CreateDirectoryA(d.c_str(), nullptr);
             writeWholeFile(d + "\\notes.txt", kVictim);
         },
         dir_, dir_ + "\\notes.txt"},
        {"a file", [](const std::string& d) { writeWholeFile(d, kVictim); }, dir_, dir_},
        {"a folder whose parent is missing", [](const std::string&) {}, missingParent, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(dir_);
        DeleteFileA(dir_.c_str());
        c.make(dir_);
        run(docsArchive(), c.typed);
        expectRefused(c.typed + "\\", {});
        expectNoProductIn(c.typed + "\\");
        EXPECT_FALSE(directoryExists(c.typed + "\\Docs"));
        if (!c.untouched.empty()) {
            EXPECT_EQ(readWholeFile(c.untouched), kVictim);
        }
    }
    EXPECT_FALSE(directoryExists(folder_ + "missing"));
}

TEST_F(DestinationRun, ARelativeDestinationBecomesAbsoluteBeforeItIsUsed)
{
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    EmbeddedArchive carrier(docsArchive().bytes(), freshFolder("destination-relative-carrier"));
    ASSERT_NE(carrier.module(), nullptr);
    resetWizard("Kelmira");
    setupState.instance = carrier.module();
    setupState.registerDecoderFilters = true;
    runInstallation();

    EXPECT_TRUE(doubles.messages.empty());
    EXPECT_EQ(setupState.page, 6);
    EXPECT_STREQ(setupState.installDir, (dir_ + "\\").c_str());
    EXPECT_EQ(readWholeFile(at("Kelmira.exe")), kProgram);
    char line[MAX_PATH];
    const std::string log = at("Uninstall.ini");
    GetPrivateProfileStringA("Dirs", "1", "", line, sizeof line, log.c_str());
    EXPECT_STREQ(line, (dir_ + "\\").c_str());
    GetPrivateProfileStringA("Filters", "1", "", line, sizeof line, log.c_str());
    EXPECT_STREQ(line, at("Filters\\mpgdec.ax").c_str());  // as regsvr32 is given it
}

// Wine keeps no access list, but it turns the one a folder or file is created
// with into Unix permission bits and reads those back: one made with the
// default descriptor reads back with an entry for Everyone, the product
// folder and the settings file (nothing for Everyone) without one. What the
// lists hold exactly is FolderSecurity's test; this one shows that the run
// creates the folder and Kelmira.ini with them.
TEST_F(DestinationRun, TheFolderAndSettingsFileTheRunMakesReadBackWithoutAnEntryForEveryone)
{
    const auto hasEveryoneEntry = [](const std::string& folder) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL dacl = nullptr;
        if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
            return true;
        BYTE world[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof world;
        CreateWellKnownSid(WinWorldSid, nullptr, world, &size);
        bool found = dacl == nullptr;
        for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (GetAce(dacl, i, &ace) &&
                EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, world))
                found = true;
        }
        LocalFree(descriptor);
        return found;
    };
    const std::string plain = folder_ + "plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    ASSERT_TRUE(writeWholeFile(plain + "\\plain.ini", ""));
    ASSERT_TRUE(hasEveryoneEntry(plain)) << "wine no longer shows the difference";
    ASSERT_TRUE(hasEveryoneEntry(plain + "\\plain.ini")) << "wine no longer shows the difference";

    run(docsArchive(), dir_);
    ASSERT_TRUE(doubles.messages.empty());
    EXPECT_FALSE(hasEveryoneEntry(dir_));
    EXPECT_FALSE(hasEveryoneEntry(at("Kelmira.ini")));
}

// A link put in place, between two entries, of a folder the run made or of a
// file it is about to write (a symbolic link, or a second name of another
// file): what the link points at stays as it was, and the run ends on the
// write-failure message naming the path it was to write.
TEST_F(DestinationRun, NothingIsWrittenOrMadeThroughALinkPutInPlaceDuringTheRun)
{
    const std::string victim = freshFolder("destination-victim");
    const std::string victimFile = victim + "Readme.txt";
    const auto linkDocsToVictim = [&] {
        removeTree(at("Docs"));
        ASSERT_TRUE(makeHostSymlink(at("Docs"), victim));
    };
    const struct {
        const char* what;
        int after;  // progress positions before the change
        std::function<void()> change;
        std::string refused;
        std::vector<int> positions;
    } cases[] = {
        {"Docs a link to a folder outside, before Docs\\Readme.txt", 2, linkDocsToVictim,
         at("Docs\\Readme.txt"), range(1, 2)},
        {"Docs\\Readme.txt a link to a file outside", 2,
         [&] { ASSERT_TRUE(makeHostSymlink(at("Docs\\Readme.txt"), victimFile)); },
         at("Docs\\Readme.txt"), range(1, 2)},
        // A second name of the victim's file: the same path, another file's bytes.
        {"Docs\\Readme.txt a hard link to a file outside", 2,
         [&] {
             ASSERT_TRUE(
                 CreateHardLinkA(at("Docs\\Readme.txt").c_str(), victimFile.c_str(), nullptr));
         },
         at("Docs\\Readme.txt"), range(1, 2)},
        {"Docs a link to a folder outside, before the folder Docs\\Sub", 3, linkDocsToVictim,
         at("Docs\\Sub"), range(1, 3)},
        // After the last step only the settings file is left to write.
        {"Kelmira.ini a link to a file outside", 6,
         [&] { ASSERT_TRUE(makeHostSymlink(at("Kelmira.ini"), victimFile)); }, at("Kelmira.ini"),
         range(1, 6)},
    };
    const auto removeLinks = [&] {
        for (const char* link : {"Docs\\Readme.txt", "Kelmira.ini"})
            removeHostLink(at(link));  // wine would delete the victim's file instead
        removeTree(dir_);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeLinks();
        removeTree(victim);
        ASSERT_TRUE(CreateDirectoryA(victim.c_str(), nullptr));
        ASSERT_TRUE(writeWholeFile(victimFile, kVictim));
        run(docsArchive(), dir_, c.after, c.change);

        expectRefused(c.refused, c.positions);
        EXPECT_EQ(readWholeFile(victimFile), kVictim);
        EXPECT_FALSE(directoryExists(victim + "Sub"));
        EXPECT_FALSE(fileExists(victim + "Kelmira.ini"));
        // The link itself is not the run's to remove.
        EXPECT_NE(GetFileAttributesA(c.refused == at("Docs\\Sub") ? at("Docs").c_str()
                                                                  : c.refused.c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
    removeLinks();
}

}  // namespace
