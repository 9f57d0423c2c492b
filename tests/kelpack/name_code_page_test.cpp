// Archive names between UTF-8 and the Windows code pages, by the host's own
// tables (iconv natively, the code-page API under wine): both must agree on
// what a name's bytes are and refuse what a page cannot hold.

#include <gtest/gtest.h>

#include <string>

#include "name_code_page.h"

namespace {

using kelpack::NameCodePage;

struct NameCase {
    unsigned page;
    std::string utf8;
    std::string bytes;  // empty: the page cannot hold the name
};

class NameInPage : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameInPage, EncodesToTheBytesOfThePageAndBack)
{
    const NameCase& c = GetParam();
    const NameCodePage page(c.page);
    std::string bytes;
    if (c.bytes.empty()) {
        EXPECT_FALSE(page.encode(c.utf8, bytes)) << "stored as " << bytes;
        return;
    }
    ASSERT_TRUE(page.encode(c.utf8, bytes));
    EXPECT_EQ(bytes, c.bytes);
    std::string text;
    ASSERT_TRUE(page.decode(bytes, text));
    EXPECT_EQ(text, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameInPage,
    ::testing::Values(
        NameCase{1251, "readme.txt", "readme.txt"},
        NameCase{1251, "\xD0\x9A\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xBC\xD0\xB8\xD1\x80\xD0\xB0.ini",
                 "\xCA\xE5\xEB\xFC\xEC\xE8\xF0\xE0.ini"},                // Кельмира.ini
        NameCase{1251, "\xD0\x81\xD0\xB6", "\xA8\xE6"},                  // Ёж
        NameCase{1252, "caf\xC3\xA9.txt", "caf\xE9.txt"},                // café.txt
        NameCase{1252, "\xE2\x82\xAC", "\x80"},                          // the euro sign
        NameCase{1250, "\xC5\xBD\x6C\x75\xC5\xA5", "\x8E\x6C\x75\x9D"},  // Žluť
        NameCase{1251, "caf\xC3\xA9.txt", ""},                           // é is not Cyrillic
        NameCase{1252, "\xD0\x96", ""},                                  // nor Ж Latin
        NameCase{1252, "\xC4\x81", ""},      // ā: no look-alike 'a' instead
        NameCase{1251, "\xE2\x98\x83", ""},  // a snowman
        NameCase{1251, "bad\xFF", ""},       // not UTF-8
        NameCase{1251, "\xC2\x98", ""}));    // a C1 control, never a name

TEST(NameCodePage, RefusesBytesThePageLeavesUndefined)
{
    std::string text;
    EXPECT_FALSE(NameCodePage(1251).decode("a\x98", text));
    EXPECT_FALSE(NameCodePage(1252).decode("\x81", text));
    EXPECT_FALSE(NameCodePage(1252).decode("\x9D", text));
}

TEST(NameCodePage, EveryCharacterOfEveryOfferedPageReadsBackAsItsByte)
{
    for (unsigned number = 0; number < 2000; ++number) {
        if (!NameCodePage::isOffered(number))
            continue;
        const NameCodePage page(number);
        int defined = 0;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const std::string one(1, static_cast<char>(byte));
            std::string text;
            if (!page.decode(one, text))
                continue;
            ++defined;
            std::string back;
            ASSERT_TRUE(page.encode(text, back)) << number << " byte " << byte;
            EXPECT_EQ(back, one) << number << " byte " << byte;
        }
        // Every offered page defines most of its upper half; none means the
        // host has no table for it.
        EXPECT_GT(defined, 96) << "code page " << number;
    }
}

TEST(NameCodePage, OffersTheAnsiPagesOnly)
{
    EXPECT_TRUE(NameCodePage::isOffered(NameCodePage::kDefault));
    EXPECT_TRUE(NameCodePage::isOffered(1252));
    EXPECT_FALSE(NameCodePage::isOffered(866));    // OEM, not what the ANSI API reads
    EXPECT_FALSE(NameCodePage::isOffered(1258));   // composes accents
    EXPECT_FALSE(NameCodePage::isOffered(65001));  // UTF-8
    EXPECT_EQ(NameCodePage::offeredList(), "874, 1250, 1251, 1252, 1253, 1254, 1256, 1257");
}

}  // namespace
