// The installation's cost on the full-size product archive (the corpus's
// -m5 archive), three ways, each writing every file to a temporary folder:
//
//   walk       the one-pass walk (walkArchive): the solid stream decoded
//              once, each entry handed over CRC-checked
//   by-name    extractEntry called per file in archive order; every call
//              decodes from the first entry, so the work grows with the
//              square of the entry count (a few iterations only)
//   floor      the same bytes copied out of memory into a fresh buffer per
//              file, and the same files written
//
// and the first and last without the files, for the decoding alone. Prints
// the ratios.
//
//   install_bench --data DIR [benchmark options]

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/extract.h"
#include "archive/solid_walk.h"
#include "bench_inputs.h"
#include "reported_run.h"

namespace {

using bench::Bytes;

const bench::Content* product = nullptr;
std::string tempDir;
std::string passDir;  // where the pass being timed writes
int passCount = 0;

struct FileEntry {
    std::string name;
    Bytes data;
};
std::vector<FileEntry> files;  // the file entries in archive order, decoded once

// The installation writes each file under its stored name; here under a
// flat number, so the benchmark makes no folders.
std::string pathOf(std::size_t index) { return passDir + "/" + std::to_string(index); }

void writeOut(std::size_t index, const std::uint8_t* data, std::size_t size)
{
    const std::string path = pathOf(index);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

class Installer : public EntryVisitor {
public:
    explicit Installer(bool write) : write_(write) {}
    EntryChoice choose(const WalkedEntry& entry) override
    {
        return entry.isDirectory() ? EntryChoice::Skip : EntryChoice::Extract;
    }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        if (status != EntryStatus::Ok) {
            std::fprintf(stderr, "entry %s failed\n", entry.name);
            std::exit(1);
        }
        if (write_)
            writeOut(count, data, size);
        if (collect)
            files.push_back({entry.name, Bytes(data, data + size)});
        ++count;
        return true;
    }
    std::size_t count = 0;
    bool collect = false;

private:
    bool write_;
};

void walk(bool write, bool collect = false)
{
    ArchiveSource source{product->archive.data(),
                         static_cast<std::uint32_t>(product->archive.size()), 0};
    Installer installer(write);
    installer.collect = collect;
    if (walkArchive(source, nullptr, installer) != WalkResult::Completed ||
        installer.count != static_cast<std::size_t>(product->files)) {
        std::fprintf(stderr, "the walk failed\n");
        std::exit(1);
    }
}

void byName(bool write)
{
    ArchiveSource source{product->archive.data(),
                         static_cast<std::uint32_t>(product->archive.size()), 0};
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::uint8_t* output = nullptr;
        std::uint32_t size = 0;
        if (extractEntry(&output, &size, files[i].name.c_str(), source, nullptr) != 1) {
            std::fprintf(stderr, "extractEntry failed on %s\n", files[i].name.c_str());
            std::exit(1);
        }
        if (write)
            writeOut(i, output, size);
        std::free(output);
    }
}

void floorCopy(bool write)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Bytes& data = files[i].data;
        std::uint8_t* copy = static_cast<std::uint8_t*>(std::malloc(data.size() + 16));
        std::memcpy(copy, data.data(), data.size());
        benchmark::DoNotOptimize(copy);
        if (write)
            writeOut(i, copy, data.size());
        std::free(copy);
    }
}

void removePassFolder()
{
    if (passDir.empty())
        return;
    for (std::size_t i = 0; i < files.size(); ++i)
        std::remove(pathOf(i).c_str());
    rmdir(passDir.c_str());
    passDir.clear();
}

// Every pass writes into a new folder of its own, as an installation into
// a new destination does, and the last pass's folder goes outside the
// timing. Writing over the files of the pass before would time something
// else: ext4, for one, sends a file's pending blocks to the disk when the
// file is truncated to nothing, so each pass would wait for the last one's
// disk writes.
void newPassFolder(benchmark::State& state)
{
    state.PauseTiming();
    removePassFolder();
    passDir = tempDir + "/pass" + std::to_string(passCount++);
    if (mkdir(passDir.c_str(), 0700) != 0) {
        std::perror(passDir.c_str());
        std::exit(1);
    }
    state.ResumeTiming();
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * product->raw.size()));
}

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (bench::isReportedRun(run))
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // ms unit
        }
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string dataDir;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            dataDir = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (dataDir.empty()) {
        std::fprintf(stderr, "usage: install_bench --data DIR [benchmark options]\n");
        return 2;
    }
    static const std::vector<bench::Content> all = bench::loadContents(dataDir);
    product = &bench::contentNamed(all, "corpus");
    char pattern[] = "/tmp/kelmira-install-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    tempDir = made;
    walk(false, true);

    benchmark::RegisterBenchmark("walk", [](benchmark::State& s) {
        for (auto _ : s) {
            newPassFolder(s);
            walk(true);
        }
        setBytes(s);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("by-name",
                                 [](benchmark::State& s) {
                                     for (auto _ : s) {
                                         newPassFolder(s);
                                         byName(true);
                                     }
                                     setBytes(s);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("floor", [](benchmark::State& s) {
        for (auto _ : s) {
            newPassFolder(s);
            floorCopy(true);
        }
        setBytes(s);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("walk-in-memory", [](benchmark::State& s) {
        for (auto _ : s)
            walk(false);
        setBytes(s);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("floor-in-memory", [](benchmark::State& s) {
        for (auto _ : s)
            floorCopy(false);
        setBytes(s);
    })->Unit(benchmark::kMillisecond);

    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto t = [&](const char* name) {
        const auto it = reporter.seconds.find(name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    const double mb = static_cast<double>(product->raw.size()) / 1e6;
    std::printf(
        "\nInstallation of the product archive: %d files, %zu bytes unpacked, %zu packed; %s\n\n",
        product->files, product->raw.size(), product->archive.size(), bench::machineLine().c_str());
    std::printf(
        "| way | files written | seconds (median) | MB/s of output |\n|---|---|---:|---:|\n");
    const struct {
        const char* name;
        const char* label;
        const char* written;
    } rows[] = {{"walk", "one-pass walk (walkArchive)", "yes"},
                {"by-name", "extractEntry per file", "yes"},
                {"floor", "floor: copy from memory", "yes"},
                {"walk-in-memory", "one-pass walk (walkArchive)", "no"},
                {"floor-in-memory", "floor: copy from memory", "no"}};
    for (const auto& row : rows) {
        const double s = t(row.name);
        std::printf("| %s | %s | %.4f | %.1f |\n", row.label, row.written, s, s > 0 ? mb / s : 0.0);
    }
    // What extraction by name decodes in all: for file k, every entry up to
    // and including k (the walk decodes each once). Over the archive's
    // unpacked bytes this bounds the ratio of the two ways, were the walk to
    // cost nothing beyond its decoding.
    double prefixBytes = 0;
    double running = 0;
    for (const FileEntry& f : files) {
        running += static_cast<double>(f.data.size());
        prefixBytes += running;
    }
    const double decodedMultiple = running > 0 ? prefixBytes / running : 0.0;
    std::printf("\nextractEntry per file decodes %.2f times the archive's unpacked bytes in all\n",
                decodedMultiple);
    std::printf(
        "walk in memory / walk decoding only (no copy, no CRC-32, no files): see decode_bench\n");
    const double walkS = t("walk");
    std::printf("\nextractEntry per file / walk: %.1f (target at least 50)\n",
                walkS > 0 ? t("by-name") / walkS : 0.0);
    std::printf("walk / floor, files written: %.2f (target at most 1.5)\n",
                t("floor") > 0 ? walkS / t("floor") : 0.0);
    // The walk decodes and writes; even with the two fully overlapped it
    // could not take less than its decoding alone.
    std::printf("walk in memory / floor, files written: %.2f (the least walk / floor could be)\n",
                t("floor") > 0 ? t("walk-in-memory") / t("floor") : 0.0);
    std::printf("walk / floor, in memory: %.2f\n",
                t("floor-in-memory") > 0 ? t("walk-in-memory") / t("floor-in-memory") : 0.0);

    removePassFolder();
    rmdir(tempDir.c_str());
    benchmark::Shutdown();
    return 0;
}
