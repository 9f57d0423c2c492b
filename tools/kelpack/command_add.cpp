// kelpack a [options] ARCHIVE PATH...: writes a new archive. Each file is
// read when the packing reaches it and the archive is written as it is
// packed, to a temporary file beside the target that is renamed over it only
// when complete, so a failure leaves no half-written archive.
// Exit status: 0 when every path is stored, 1 when some were skipped (each
// named in a warning), 2 when nothing was written (a file that changed once
// its first bytes were packed included).

#include <algorithm>
#include <cstdio>
#include <new>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "format/block_layout.h"
#include "archive_limits.h"
#include "archive_output.h"
#include "commands.h"
#include "entry_format.h"
#include "file_stream_source.h"
#include "host_path.h"
#include "name_code_page.h"
#include "password_prompt.h"
#include "progress.h"
#include "source_tree.h"

namespace kelpack {

namespace {

using pack::WriterOptions;

const char kAddUsage[] =
    "usage: kelpack a [-m0..-m5] [-mtN] [-s-] [-p[PASSWORD]] [-cpN] ARCHIVE PATH...\n"
    "  -m0 store, -m1 fastest .. -m5 smallest (default)\n"
    "  -mtN pack on N threads (default: one per core); the archive is the same\n"
    "  -s- one stream per file instead of a solid archive\n"
    "  -p  encrypt the files (-p alone asks for the password)\n"
    "  -cpN the Windows code page of the stored names (default 1251)\n";

using rar::kMaxPasswordLength;  // what the reader keeps of a password

struct AddArgs {
    WriterOptions options;
    NameCodePage codePage;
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
        } else if (a.compare(0, 3, "-cp") == 0) {
            if (!parseCodePageOption(a, args.codePage, error))
                return false;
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

void reportSkipped(const std::vector<SkippedPath>& skipped)
{
    for (const SkippedPath& s : skipped)
        std::fprintf(stderr, "kelpack a: warning: %s: %s\n", printableName(s.path).c_str(),
                     printableName(s.reason).c_str());
}

// The archive as it is packed, into the temporary file: written in large
// pieces, and stopped as soon as it passes the reader's limit.
class OutputSink : public pack::ArchiveSink {
public:
    struct Failed {
        std::string message;
    };

    OutputSink(ArchiveOutput& output, std::uint64_t limit) : output_(output), limit_(limit) {}

    void write(const std::uint8_t* bytes, std::size_t count) override
    {
        written_ += count;
        if (written_ > limit_)
            throw Failed{"the packed archive would be more than the " + std::to_string(limit_) +
                         " bytes an archive's reader can walk; nothing written (split the "
                         "files over several archives)"};
        buffer_.insert(buffer_.end(), bytes, bytes + count);
        if (buffer_.size() >= kBufferBytes)
            flush();
    }

    // Within the buffer in memory, in the file before it.
    void rewrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override
    {
        const std::uint64_t buffered = written_ - buffer_.size();
        if (offset < buffered) {
            const std::size_t inFile =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered - offset));
            std::string error;
            if (!output_.writeAt(offset, bytes, inFile, error))
                throw Failed{error};
            offset += inFile;
            bytes += inFile;
            count -= inFile;
        }
        std::copy(bytes, bytes + count,
                  buffer_.begin() + static_cast<std::ptrdiff_t>(offset - buffered));
    }

    void flush()
    {
        std::string error;
        if (!output_.write(buffer_.data(), buffer_.size(), error))
            throw Failed{error};
        buffer_.clear();
    }

    std::uint64_t written() const { return written_; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;
    ArchiveOutput& output_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
};

std::string refusal(std::uint64_t size, std::uint64_t limit, const char* what)
{
    return std::string(what) + " would be " + std::to_string(size) + " bytes, more than the " +
           std::to_string(limit) +
           " bytes an archive's reader can walk; nothing written (split the files over "
           "several archives)";
}

}  // namespace

int addCommand(int argc, char** argv)
{
#ifdef __GLIBC__
    // The workers' plans are made on their threads and freed on this one:
    // with an arena per thread, each keeps its own high-water mark (11 MB
    // more on 168 MB of documentation at -m1), for no speed measured.
    mallopt(M_ARENA_MAX, 1);
#endif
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
    // The target and its folder first: a name that cannot be written is
    // found before anything is read or packed.
    ArchiveOutput output;
    if (!output.open(hostPath(archivePath), error)) {
        std::fprintf(stderr, "kelpack a: %s\n", printableName(error).c_str());
        return kExitUsageOrIo;
    }
    SourcePlan plan;
    if (!planEntries(paths, {output.temporaryPath(), hostPath(archivePath)}, args.codePage, plan,
                     error)) {
        std::fprintf(stderr, "kelpack a: %s; nothing written\n", printableName(error).c_str());
        return kExitUsageOrIo;
    }
    // Stored, the archive's size is known from the files' sizes, before
    // they are read; packed, only once it is built.
    const std::uint64_t limit = archiveSizeLimit();
    const bool encrypted = !args.options.password.empty();
    if (args.options.method == 0) {
        const std::uint64_t stored = storedArchiveSize(plan.entries, encrypted);
        if (stored > limit) {
            std::fprintf(stderr, "kelpack a: %s\n", refusal(stored, limit, "the archive").c_str());
            return kExitUsageOrIo;
        }
    }
    checkPlannedEntries(plan);
    reportSkipped(plan.skipped);
    std::vector<pack::ArchiveInput> entries;
    std::vector<std::uint32_t> sizes;
    std::vector<StreamedFile> files;
    std::uint64_t total = 0;
    for (PlannedEntry& planned : plan.entries) {
        if (!planned.input.directory)
            files.push_back({planned.source, planned.size});
        sizes.push_back(static_cast<std::uint32_t>(planned.size));
        entries.push_back(std::move(planned.input));
        total += planned.size;
    }
    pack::WriterStats stats;
    OutputSink sink(output, limit);
    // Out of memory, the temporary file must still go: caught here, the
    // output's destructor removes it.
    try {
        FileStreamSource source(std::move(files));
        ProgressMeter meter("packing", total);
        pack::writeArchive(entries, sizes, source, args.options, sink, stats,
                           [&meter](std::uint64_t done) { meter.update(done); });
        sink.flush();
        meter.clear();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kelpack a: not enough memory to read and pack the files\n");
        return kExitUsageOrIo;
    } catch (const SourceChanged& changed) {
        std::fprintf(stderr, "kelpack a: %s; nothing written\n",
                     printableName(changed.what()).c_str());
        return kExitUsageOrIo;
    } catch (const OutputSink::Failed& failed) {
        std::fprintf(stderr, "kelpack a: %s\n", printableName(failed.message).c_str());
        return kExitUsageOrIo;
    }
    if (!output.commit(error)) {
        std::fprintf(stderr, "kelpack a: %s\n", printableName(error).c_str());
        return kExitUsageOrIo;
    }
    std::printf("%s: %llu entries, %llu bytes packed into %llu\n",
                printableName(archivePath).c_str(), static_cast<unsigned long long>(entries.size()),
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(sink.written()));
    if (!plan.skipped.empty()) {
        std::fprintf(stderr, "kelpack a: %s skipped (see the warnings above)\n",
                     countOf(plan.skipped.size(), "path", "paths").c_str());
        return kExitWarnings;
    }
    return kExitOk;
}

}  // namespace kelpack
