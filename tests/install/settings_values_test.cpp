/*
 * Checks how the wizard's choices turn into the settings file's sections, keys and values. One
 * test renders the whole list as text and so fixes names, grouping and order. The other two pick
 * values by position, so they depend on that order: 0 is the language, 1 to 3 the device, 4 to 6
 * the buffer and timeshift, 7 the disabled module.
 */
#include "install/settings_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using settings::Choices;

std::string render(const Choices& choices)
{
    // Sections as a new profile file holds them: each at its first write.
    std::string text;
    // Starts empty, so the first value opens a section. Only the previous section is remembered:
    // one that came back later would get a second header and fail the comparison.
    std::string section;
    for (const settings::Value& v : settings::settingsValues(choices)) {
        if (v.section != section) {
            section = v.section;
            text += "[" + section + "]\n";
        }
        text += std::string(v.key) + "=" + v.value + "\n";
    }
    return text;
}

TEST(SettingsValues, EnglishRowTwoWithATimeshiftFile)
{
    const Choices choices{false, 2, 2000, false, "c:\\Kelmira\\timeshift.dat"};
    EXPECT_EQ(render(choices), "[Options]\n"
                               "Language=English\n"
                               "[Modules]\n"
                               "CurDeviceFile=Quillet.Device\n"
                               "CurDeviceID=0\n"
                               "StartDevice=1\n"
                               "[SoftwareRender]\n"
                               "BufferSize=2000\n"
                               "InMemory=0\n"
                               "FileName=c:\\Kelmira\\timeshift.dat\n"
                               "[DisabledModules]\n"
                               "Dunmere.Module=1\n");
}

TEST(SettingsValues, DeviceKeysByCardRow)
{
    struct Case {
        int row;
        const char* file;
        const char* id;
        const char* start;
    };
    // Rows 0 and 1 share a device file and differ only in the ID. A row outside 0 to 4 gives an
    // empty file name and StartDevice 0, while the ID stays "0".
    const Case cases[] = {
        {0, "Brenlo.Device", "0", "1"},
        {1, "Brenlo.Device", "16", "1"},
        {2, "Quillet.Device", "0", "1"},
        {3, "Mossary.device", "0", "1"},
        {4, "Torvane.Device", "0", "1"},
        {5, "", "0", "0"},
        {-1, "", "0", "0"},  // no selection in the card list: no device
        {6, "", "0", "0"},
    };
    for (const Case& c : cases) {
        const auto values = settings::settingsValues({false, c.row, 2000, false, ""});
        EXPECT_EQ(values[1].value, c.file) << "row " << c.row;
        EXPECT_EQ(values[2].value, c.id) << "row " << c.row;
        EXPECT_EQ(values[3].value, c.start) << "row " << c.row;
    }
}

TEST(SettingsValues, LanguageTimeshiftAndBufferSize)
{
    // A negative size is written as it is, and the file name is kept even when the timeshift is in
    // memory.
    const auto russian = settings::settingsValues({true, 3, -250, true, "d:\\buffer file.dat"});
    EXPECT_EQ(russian[0].value, "Russian");
    EXPECT_EQ(russian[4].value, "-250");
    EXPECT_EQ(russian[5].value, "1");
    EXPECT_EQ(russian[6].value, "d:\\buffer file.dat");
    EXPECT_EQ(russian[7].value, "1");  // disabled whatever was installed

    const auto zero = settings::settingsValues({false, 0, 0, false, "c:\\timeshift.dat"});
    EXPECT_EQ(zero[0].value, "English");
    EXPECT_EQ(zero[4].value, "0");
    EXPECT_EQ(zero[5].value, "0");
}

}  // namespace
