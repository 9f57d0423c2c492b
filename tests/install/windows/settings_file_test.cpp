/*
 * Sets the wizard's choices in setupState, calls writeSettingsFile() and compares the resulting
 * Kelmira.ini byte for byte, so the order of sections and keys and the line ends count as well.
 * productFolder has to hold the target folder during the write and is released afterwards. One
 * test starts from an empty folder, the other from a file that already has contents.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "install/product_folder.h"
#include "install/settings_file.h"
#include "tests/install/windows/test_files.h"
#include "tests/install/windows/wizard_doubles.h"

namespace {

// One set of wizard choices and the complete file it should give. name also becomes part of the
// folder's name, so it has to be unique and valid in a path.
struct SettingsCase {
    const char* name;
    bool russian;
    int deviceIndex;
    int bufferSizeMB;
    bool inMemory;
    const char* timeshiftFile;
    const char* expected;
};

// The rows differ where the device index matters: row 1 has device ID 16, while row 5 has no
// device file and so StartDevice=0. The buffer size is written as it stands, even when it is -16
// or 0.
const SettingsCase kCases[] = {
    {"english-row-2", false, 2, 2000, false, "c:\\Kelmira\\timeshift.dat",
     "[Options]\r\nLanguage=English\r\n"
     "[Modules]\r\nCurDeviceFile=Quillet.Device\r\nCurDeviceID=0\r\nStartDevice=1\r\n"
     "[SoftwareRender]\r\nBufferSize=2000\r\nInMemory=0\r\nFileName=c:\\Kelmira\\timeshift.dat\r\n"
     "[DisabledModules]\r\nDunmere.Module=1\r\n"},
    {"russian-row-5", true, 5, -16, true, "d:\\buffer file.dat",
     "[Options]\r\nLanguage=Russian\r\n"
     "[Modules]\r\nCurDeviceFile=\r\nCurDeviceID=0\r\nStartDevice=0\r\n"
     "[SoftwareRender]\r\nBufferSize=-16\r\nInMemory=1\r\nFileName=d:\\buffer file.dat\r\n"
     "[DisabledModules]\r\nDunmere.Module=1\r\n"},
    {"english-row-1", false, 1, 0, false, "c:\\timeshift.dat",
     "[Options]\r\nLanguage=English\r\n"
     "[Modules]\r\nCurDeviceFile=Brenlo.Device\r\nCurDeviceID=16\r\nStartDevice=1\r\n"
     "[SoftwareRender]\r\nBufferSize=0\r\nInMemory=0\r\nFileName=c:\\timeshift.dat\r\n"
     "[DisabledModules]\r\nDunmere.Module=1\r\n"},
};

TEST(SettingsFile, ANewFileHoldsTheEightKeysByDeviceRow)
{
    for (const SettingsCase& c : kCases) {
        const std::string dir = freshFolder(std::string("settings-") + c.name);
        // dir ends in a backslash, which is why the file name can be appended to it directly
        // below.
        resetWizard(dir.c_str());
        setupState.russian = c.russian;
        setupState.deviceIndex = c.deviceIndex;
        setupState.bufferSizeMB = c.bufferSizeMB;
        setupState.timeshiftInMemory = c.inMemory;
        std::strcpy(setupState.timeshiftFile, c.timeshiftFile);
        // Held as the run holds the folder it has made.
        ASSERT_TRUE(productFolder.holdAccepted(dir.c_str()));
        EXPECT_EQ(writeSettingsFile(), RunStep::GoOn);
        // productFolder is global, so this folder is let go before the next case holds another.
        productFolder.release();
        EXPECT_EQ(readWholeFile(dir + "Kelmira.ini"), c.expected) << c.name;
        EXPECT_TRUE(doubles.messages.empty());
    }
    closeWizard();
}

TEST(SettingsFile, AnEarlierFileKeepsItsOtherKeys)
{
    const std::string dir = freshFolder("settings-earlier");
    ASSERT_TRUE(writeWholeFile(dir + "Kelmira.ini", "[Options]\r\nLanguage=Russian\r\nSkin=Blue\r\n"
                                                    "[Channels]\r\nLast=12\r\n"));
    resetWizard(dir.c_str());
    setupState.deviceIndex = 3;
    ASSERT_TRUE(productFolder.holdAccepted(dir.c_str()));
    EXPECT_EQ(writeSettingsFile(), RunStep::GoOn);
    productFolder.release();
    // Language is replaced where it stood, and Skin and the Channels section survive. The sections
    // that were missing follow at the end in the order they are written. Only the device index was
    // set, so the buffer size and timeshift path are those of a freshly reset wizard.
    EXPECT_EQ(readWholeFile(dir + "Kelmira.ini"),
              "[Options]\r\nLanguage=English\r\nSkin=Blue\r\n"
              "[Channels]\r\nLast=12\r\n"
              "[Modules]\r\nCurDeviceFile=Mossary.device\r\nCurDeviceID=0\r\nStartDevice=1\r\n"
              "[SoftwareRender]\r\nBufferSize=2000\r\nInMemory=0\r\nFileName=c:\\timeshift.dat\r\n"
              "[DisabledModules]\r\nDunmere.Module=1\r\n");
    closeWizard();
}

}  // namespace
