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

private:
    std::filesystem::path root_;
};

}  // namespace clitest
