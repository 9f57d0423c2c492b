// Runs a fuzz target's LLVMFuzzerTestOneInput over files, without libFuzzer:
// the ordinary test run replays every corpus input and every past finding.
//
//   fuzz_replay_<target> PATH...
//
// A PATH is a file or a directory (every regular file in it, in name order;
// a directory that does not exist counts as empty). A failed check of the
// target aborts; the program fails too when no input was found at all.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The targets' custom mutators call libFuzzer's byte mutation; a replay
// only runs inputs and never mutates, so reaching this is a fault.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t*, std::size_t, std::size_t)
{
    std::fprintf(stderr, "replay: LLVMFuzzerMutate called outside libFuzzer\n");
    std::abort();
}

namespace {

bool runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    // Copied so that an empty input still has a valid pointer.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    input.reserve(1);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t ran = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                if (!runFile(file))
                    return 1;
                ++ran;
            }
        } else if (std::filesystem::exists(path, error)) {
            if (!runFile(path))
                return 1;
            ++ran;
        }
    }
    if (ran == 0) {
        std::fprintf(stderr, "replay: no input found\n");
        return 1;
    }
    std::printf("replay: %zu inputs, no failure\n", ran);
    return 0;
}
