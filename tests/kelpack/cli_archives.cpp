/*
 * Builds entries whose packed bytes equal their contents, one kind with a deliberately wrong
 * checksum, and picks words out of the program's printed output for the tests to compare.
 */
#include "cli_archives.h"

#include <sstream>

namespace clitest {

using testsupport::Bytes;
using testsupport::FileHeaderFields;

// Nothing is compressed, so both sizes are the data's length: "alpha" gives 5 and 5. extraFlags
// are added to the default flags, never replacing them.
FileHeaderFields storedFields(const std::string& name, const Bytes& data, std::uint16_t extraFlags)
{
    FileHeaderFields fields;
    fields.name = name;
    fields.flags = static_cast<std::uint16_t>(fields.flags | extraFlags);
    fields.packSize = static_cast<std::uint32_t>(data.size());
    fields.unpSize = static_cast<std::uint32_t>(data.size());
    fields.fileCrc = testsupport::crc32(data);
    fields.method = testsupport::kMethodStored;
    return fields;
}

// Sizes and data stay right, so the checksum is the one thing a reader can object to.
testsupport::ArchiveBuilder& addDamagedFile(testsupport::ArchiveBuilder& builder,
                                            const std::string& name, const std::string& text)
{
    const Bytes data = testsupport::bytesOf(text);
    FileHeaderFields fields = storedFields(name, data);
    fields.fileCrc ^= 0x00010000u;  // one flipped bit in the third CRC byte
    return builder.file(fields, data);
}

// Stops at the first matching line; later matches are ignored. With needle "b", the text "a 1\nb
// 2\n" gives {"b", "2"}.
std::vector<std::string> tokensOfLineWith(const std::string& text, const std::string& needle)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(needle) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        return tokens;
    }
    return {};
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace clitest
