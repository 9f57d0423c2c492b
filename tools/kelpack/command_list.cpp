// kelpack l ARCHIVE: one line per entry from the headers alone; no packed
// byte is read, so even a damaged or encrypted archive lists quickly.

#include <cinttypes>
#include <cstdio>

#include "archive_name.h"
#include "command_options.h"
#include "commands.h"
#include "dos_time.h"
#include "entry_format.h"
#include "open_archive.h"

namespace kelpack {

namespace {

const char kListUsage[] = "kelpack l [-cpN] ARCHIVE";

// The column widths are written out again in printEntry and, up to the ratio, in printTotals. A
// width changed here must change there too, or the columns no longer line up.
void printHeading(const OpenedArchive& archive)
{
    std::printf("Archive: %s (%s, %s)\n", archiveDisplayName(archive.file.path).c_str(),
                archive.listing.solidArchive ? "solid" : "not solid",
                countOf(archive.listing.entries.size(), "entry", "entries").c_str());
    std::printf("%-4s  %-5s  %10s  %10s  %5s  %-19s  %-8s  %-6s  %-5s  %s\n", "Kind", "Attr",
                "Size", "Packed", "Ratio", "Date       Time", "CRC-32", "Method", "Solid", "Name");
}

// The name comes last and without a width, so a long one pushes no other column aside. The CRC is
// padded with zeros to eight digits: 0x1A2B prints as 00001A2B.
void printEntry(const ListedEntry& entry, const NameCodePage& page)
{
    const FileHeader& h = entry.header;
    // '*' before the name marks an encrypted entry, as other archivers do.
    std::printf(
        "%-4s  %-5s  %10" PRIu32 "  %10" PRIu32 "  %5s  %-19s  %08" PRIX32 "  %-6s  %-5s  %s%s\n",
        entry.isDirectory() ? "dir" : "file", formatAttributes(h.attributes).c_str(), h.unpSize,
        h.packSize, formatRatio(h.packSize, h.unpSize).c_str(), formatDosTime(h.fileTime).c_str(),
        h.fileCrc, formatMethod(h.method).c_str(), entry.isSolid() ? "yes" : "no",
        entry.isEncrypted() ? "*" : "", displayName(entry.name, page).c_str());
}

void printTotals(const HeaderListing& listing)
{
    // The sums need 64 bits although each size is printed as 32: two entries of 3,000,000,000
    // bytes already exceed 4,294,967,295.
    std::uint64_t unpacked = 0;
    std::uint64_t packed = 0;
    std::size_t directories = 0;
    for (const ListedEntry& entry : listing.entries) {
        unpacked += entry.header.unpSize;
        packed += entry.header.packSize;
        if (entry.isDirectory())
            ++directories;
    }
    const std::size_t files = listing.entries.size() - directories;
    // The two empty strings fill the Kind and Attr columns, so the sums land under Size and
    // Packed. The ratio is taken from the sums, not averaged over the entries: 10 of 100 and 900
    // of 900 count as 910 of 1000.
    std::printf("%-4s  %-5s  %10" PRIu64 "  %10" PRIu64 "  %5s  %s, %s\n", "", "", unpacked, packed,
                formatRatio(packed, unpacked).c_str(), countOf(files, "file", "files").c_str(),
                countOf(directories, "directory", "directories").c_str());
}

}  // namespace

int listCommand(int argc, char** argv)
{
    CommandArgs args;
    // Exactly one operand; with false, -p is refused as an unknown option.
    if (!prepareCommand(kListUsage, argc, argv, false, {1, 1}, args))
        return kExitUsageOrIo;

    Reporter reporter(archiveDisplayName(args.operands[0]), args.codePage);
    OpenedArchive archive;
    if (!openArchive(args.operands[0], reporter, archive))
        return reporter.exitStatus();

    printHeading(archive);
    for (const ListedEntry& entry : archive.listing.entries)
        printEntry(entry, args.codePage);
    printTotals(archive.listing);
    // Empties the output buffer first, so that a damage message on another stream does not appear
    // ahead of the table.
    std::fflush(stdout);

    reportHeaderDamage(archive.listing, reporter);
    return reporter.exitStatus();
}

}  // namespace kelpack
