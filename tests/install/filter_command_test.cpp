/*
 * Checks the command line that registers a filter through regsvr32, and the limits of the two
 * buffers it is built in. Each test hands composeRegistration a system directory and a filter
 * path, then reads back the result and both buffers. The lengths are chosen to land exactly on a
 * limit or one character past it.
 */
#include "install/filter_command.h"

#include <gtest/gtest.h>

#include <string>

#include "install/bounded_path.h"

namespace {

using filtercommand::composeRegistration;

TEST(FilterCommand, NamesRegsvr32ByItsFullPathAndQuotesBothPaths)
{
    char program[installpath::kPathSize];
    char command[filtercommand::kCommandSize];
    ASSERT_TRUE(composeRegistration(program, sizeof program, command, "C:\\WINDOWS\\system32",
                                    "c:\\Program Files\\Kelmira\\Filters\\mpgdec.ax"));
    EXPECT_STREQ(program, "C:\\WINDOWS\\system32\\regsvr32.exe");
    EXPECT_STREQ(command, "\"C:\\WINDOWS\\system32\\regsvr32.exe\" /s "
                          "\"c:\\Program Files\\Kelmira\\Filters\\mpgdec.ax\"");
}

TEST(FilterCommand, RefusesALineThatDoesNotFit)
{
    char program[installpath::kPathSize];
    char command[filtercommand::kCommandSize];
    const std::string systemDir = "C:\\" + std::string(200, 's');
    // 1 + 216 + 6 + 236 + 1 = 460 characters: one too many with the terminator.
    const std::string tooLong = "c:\\" + std::string(233, 'f');
    EXPECT_FALSE(
        composeRegistration(program, sizeof program, command, systemDir.c_str(), tooLong.c_str()));
    // The 216-character program path would fit its own buffer, but a refusal leaves both strings
    // empty, so no half-built command remains.
    EXPECT_STREQ(program, "");
    EXPECT_STREQ(command, "");
    // Dropping one character gives 459, which with the terminator fills the buffer exactly.
    const std::string fits = tooLong.substr(1);
    EXPECT_TRUE(
        composeRegistration(program, sizeof program, command, systemDir.c_str(), fits.c_str()));
    EXPECT_EQ(std::string(command).size(), filtercommand::kCommandSize - 1);
}

TEST(FilterCommand, RefusesASystemDirectoryTooLongForThePath)
{
    char program[installpath::kPathSize];
    char command[filtercommand::kCommandSize];
    // 247 + 13 characters fill all 260 bytes and leave no room for the terminator.
    const std::string systemDir(installpath::kPathSize - 13, 's');  // + "\regsvr32.exe" = 260
    EXPECT_FALSE(composeRegistration(program, sizeof program, command, systemDir.c_str(), "x"));
}

}  // namespace
