#pragma once
// Runs the built kelpack binary as a user would, in a scratch directory of
// its own, and collects its exit status and both output streams.

#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace clitest {

struct CliResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    // Writes an archive (or any bytes) under the sandbox; returns its path.
    std::string write(const std::string& relative, const testsupport::Bytes& bytes) const;
    std::string write(const std::string& relative, const std::string& text) const;
    std::string read(const std::string& relative) const;

    // Every file and directory below `relative`, as generic relative paths
    // with '/' after directories, sorted.
    std::vector<std::string> tree(const std::string& relative = "") const;

    // Runs kelpack with `args`, feeding `input` on standard input, from the
    // sandbox as working directory.
    CliResult run(const std::vector<std::string>& args, const std::string& input = "") const;

    // Starts kelpack with `args` from `folder` without waiting (its output
    // goes nowhere), so that a test can signal it; the child's pid.
    int start(const std::filesystem::path& folder, const std::vector<std::string>& args) const;

private:
    std::filesystem::path root_;
};

// The names in `folder` that start with `prefix`, sorted; none for a folder
// that is not there.
std::vector<std::string> namesStartingWith(const std::filesystem::path& folder,
                                           const std::string& prefix);

}  // namespace clitest
