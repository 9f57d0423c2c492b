#pragma once
// The 8-bit code page an archive's names are written in. setup.exe creates
// its files through the ANSI API, so a name means what its bytes mean in the
// ANSI code page of the Windows that installs it; kelpack converts between
// that page and the host's own names (UTF-8 text here) on the way in and out.
//
// Only Windows ANSI pages whose every character is one byte and one code
// point are offered, so that a name converts the same way in both
// directions and on both hosts: 874 and 1250 to 1257 without the two that
// compose accents (1255, 1258).

#include <string>

namespace kelpack {

class NameCodePage {
public:
    // Cyrillic: the product installs in Russian as well as in English, and
    // Russian Windows reads names in this page.
    static constexpr unsigned kDefault = 1251;

    explicit NameCodePage(unsigned number = kDefault) : number_(number) {}

    static bool isOffered(unsigned number);
    // "874, 1250, 1251, ...", for messages.
    static std::string offeredList();

    unsigned number() const { return number_; }

    // UTF-8 to the page's bytes. False when the text is not UTF-8 or holds a
    // character the page has no byte for.
    bool encode(const std::string& utf8, std::string& bytes) const;

    // The page's bytes to UTF-8. False when a byte has no character in the
    // page (or only a control character of the C1 range, which no name holds).
    bool decode(const std::string& bytes, std::string& utf8) const;

private:
    unsigned number_;
};

// The page an option names: "-cp1252" gives 1252. False, with the reason in
// `error`, for anything but an offered page.
bool parseCodePageOption(const std::string& option, NameCodePage& page, std::string& error);

}  // namespace kelpack
