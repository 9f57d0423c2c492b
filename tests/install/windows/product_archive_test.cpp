#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "archive/listing.h"
#include "install/installation_run.h"
#include "install/install_entry.h"
#include "support/archive_builder.h"
#include "tests/install/windows/test_files.h"
#include "tests/install/windows/wizard_doubles.h"
#include "wizard/module_table.h"

namespace {

// The run over the product archive that setup.exe really carries (solid,
// packed by kelpack a): every entry that is installed comes out whole, in
// one pass, and the bar takes one step per entry. The program's path comes
// from KELMIRA_SETUP_EXE, which the build sets when it builds setup.exe.
TEST(ProductArchive, InstallsEveryEntryOfSetupExeWithItsStoredCrc)
{
    const char* setupExe = std::getenv("KELMIRA_SETUP_EXE");
    if (setupExe == nullptr || *setupExe == '\0')
        GTEST_SKIP() << "KELMIRA_SETUP_EXE is not set: this build has no setup.exe";
    // The build names it by its host path; wine's drive Z: is the host's root.
    std::string path = setupExe;
    if (path[0] == '/') {
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        path = "Z:" + path;
    }
    const HMODULE setup = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(setup, nullptr) << path;

    const std::string dir = freshFolder("product") + "Kelmira\\";
    resetWizard(dir.c_str());
    setupState.instance = setup;
    moduleTable.fill(false);
    runInstallation();

    EXPECT_TRUE(doubles.messages.empty());
    EXPECT_EQ(setupState.page, 6);

    // The listing, taken afresh from the same resource, says what to expect.
    ArchiveEntry* head = nullptr;
    const int count = listArchive(archiveSource, &head);
    ASSERT_GT(count, 0);
    EXPECT_EQ(doubles.rangeMaximum, count + 2);
    ASSERT_EQ(static_cast<int>(doubles.positions.size()), count + 2);
    EXPECT_EQ(doubles.positions.back(), count + 2);

    int installedFiles = 0;
    for (const ArchiveEntry* e = head; e != nullptr; e = e->next) {
        const std::string entryPath = dir + e->name;
        if (e->attributes & 0x10) {
            EXPECT_TRUE(directoryExists(entryPath)) << e->name;
            continue;
        }
        if (!shouldInstallEntry(e->name)) {
            EXPECT_FALSE(fileExists(entryPath)) << e->name;
            continue;
        }
        ++installedFiles;
        const std::string bytes = readWholeFile(entryPath);
        EXPECT_EQ(bytes.size(), e->unpSize) << e->name;
        EXPECT_EQ(
            testsupport::crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            e->fileCrc)
            << e->name;
    }
    freeArchiveList(head);
    EXPECT_GT(installedFiles, 0);

    char filesCount[20];
    GetPrivateProfileStringA("Files", "count", "", filesCount, sizeof filesCount,
                             (dir + "Uninstall.ini").c_str());
    EXPECT_EQ(std::atoi(filesCount), installedFiles + 4);  // and the four shortcuts
    closeWizard();
    FreeLibrary(setup);
}

}  // namespace
