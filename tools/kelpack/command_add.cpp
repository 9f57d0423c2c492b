// kelpack a [options] ARCHIVE PATH...: writes a new archive. The archive is
// built in memory, written to a temporary file beside the target and renamed
// over it only when complete, so a failure leaves no half-written archive.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pack/archive_writer.h"
#include "format/block_layout.h"
#include "commands.h"
#include "password_prompt.h"
#include "progress.h"
#include "source_tree.h"

namespace kelpack {

namespace {

namespace fs = std::filesystem;
using pack::WriterOptions;

const char kAddUsage[] =
    "usage: kelpack a [-m0..-m5] [-mtN] [-s-] [-p[PASSWORD]] ARCHIVE PATH...\n"
    "  -m0 store, -m1 fastest .. -m5 smallest (default)\n"
    "  -mtN pack on N threads (default: one per core); the archive is the same\n"
    "  -s- one stream per file instead of a solid archive\n"
    "  -p  encrypt the files (-p alone asks for the password)\n";

using rar::kMaxPasswordLength;  // what the reader keeps of a password

struct AddArgs {
    WriterOptions options;
    bool askPassword = false;
    std::vector<std::string> operands;
    ~AddArgs() { wipeSecret(options.password); }
};

bool parseAddArgs(int argc, char** argv, AddArgs& args, std::string& error)
{
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            args.operands.push_back(a);
            // Options come before the archive: every path after it is a
            // path, one named "-pgotcha" included (a shell's * may give it).
            optionsDone = true;
            continue;
        }
        if (a == "--") {
            optionsDone = true;
        } else if (a.size() == 3 && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            args.options.method = a[2] - '0';
        } else if (a.size() > 3 && a.compare(0, 3, "-mt") == 0 &&
                   a.find_first_not_of("0123456789", 3) == std::string::npos && a.size() <= 6 &&
                   std::stoi(a.substr(3)) >= 1) {
            args.options.threads = static_cast<unsigned>(std::stoi(a.substr(3)));
        } else if (a == "-s-") {
            args.options.solid = false;
        } else if (a == "-s") {
            args.options.solid = true;
        } else if (a[1] == 'p') {
            args.options.password = a.substr(2);
            args.askPassword = args.options.password.empty();
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (args.operands.size() < 2) {
        error = args.operands.empty() ? "no archive named" : "nothing to add";
        return false;
    }
    return true;
}

bool askNewPassword(std::string& password, std::string& error)
{
    std::string again;
    if (!promptPassword("Password: ", password) || !promptPassword("Repeat password: ", again)) {
        wipeSecret(again);
        error = "no password read";
        return false;
    }
    const bool same = password == again;
    wipeSecret(again);
    if (!same) {
        error = "the passwords differ";
        return false;
    }
    return true;
}

bool writeFileAtomically(const fs::path& target, const std::vector<std::uint8_t>& bytes,
                         std::string& error)
{
    fs::path temporary = target;
    temporary += ".kelpack-tmp";
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) {
        error = temporary.string() + ": cannot create: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    std::error_code ec;
    if (!written || !closed) {
        error = temporary.string() + ": write failed";
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        error = target.string() + ": cannot replace: " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

int addCommand(int argc, char** argv)
{
    AddArgs args;
    std::string error;
    if (!parseAddArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "kelpack a: %s\n%s", error.c_str(), kAddUsage);
        return kExitUsageOrIo;
    }
    if (args.askPassword && !askNewPassword(args.options.password, error)) {
        std::fprintf(stderr, "kelpack a: %s\n", error.c_str());
        return kExitUsageOrIo;
    }
    if (args.options.password.size() > kMaxPasswordLength) {
        std::fprintf(stderr, "kelpack a: the password is longer than %u characters\n",
                     static_cast<unsigned>(kMaxPasswordLength));
        return kExitUsageOrIo;
    }
    const std::string archivePath = args.operands.front();
    const std::vector<std::string> paths(args.operands.begin() + 1, args.operands.end());
    std::vector<pack::ArchiveInput> entries;
    if (!gatherEntries(paths, archivePath, entries, error)) {
        std::fprintf(stderr, "kelpack a: %s\n", error.c_str());
        return kExitUsageOrIo;
    }

    std::uint64_t total = 0;
    for (const auto& e : entries)
        total += e.data.size();
    pack::WriterStats stats;
    std::vector<std::uint8_t> archive;
    {
        ProgressMeter meter("packing", total);
        archive = pack::buildArchive(entries, args.options, stats,
                                     [&meter](std::uint64_t done) { meter.update(done); });
        meter.clear();
    }
    if (!writeFileAtomically(fs::path(archivePath), archive, error)) {
        std::fprintf(stderr, "kelpack a: %s\n", error.c_str());
        return kExitUsageOrIo;
    }
    std::printf("%s: %llu entries, %llu bytes packed into %llu\n", archivePath.c_str(),
                static_cast<unsigned long long>(entries.size()),
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(archive.size()));
    return kExitOk;
}

}  // namespace kelpack
