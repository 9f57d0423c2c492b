/*
 * Gives each test a directory of its own and runs the kelpack program against it. run goes through
 * the shell and waits: input is written to a file, the three streams are redirected, and the
 * output files are read back into a CliResult. start forks and returns at once, leaving the child
 * to the caller. The directory is deleted with the Sandbox, so a started child should have ended
 * by then.
 */
#include "cli_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef KELPACK_BINARY
#error "KELPACK_BINARY must name the kelpack program under test"
#endif

namespace clitest {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell treats nothing as special except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'. An empty word becomes '' and so still
// arrives as an argument.
std::string shellQuoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Sandbox::Sandbox()
{
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, the counter keeps sandboxes
    // within one program apart. Remains of an earlier process with the same id are removed next.
    root_ = fs::temp_directory_path() /
            ("kelpack-cli-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    // run opens its stream files in "work", and an ofstream does not create missing folders.
    fs::create_directories(root_ / "work");
}

Sandbox::~Sandbox()
{
    // The overload with an error code does not report failures by throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string Sandbox::write(const std::string& relative, const testsupport::Bytes& bytes) const
{
    const fs::path target = root_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + target.string());
    return target.string();
}

std::string Sandbox::write(const std::string& relative, const std::string& text) const
{
    return write(relative, testsupport::Bytes(text.begin(), text.end()));
}

std::string Sandbox::read(const std::string& relative) const { return slurp(root_ / relative); }

// Throws when the folder does not exist, so an empty result means a folder that is there and
// empty.
std::vector<std::string> Sandbox::tree(const std::string& relative) const
{
    std::vector<std::string> names;
    const fs::path base = root_ / relative;
    for (const auto& item : fs::recursive_directory_iterator(base)) {
        std::string name = item.path().lexically_relative(base).generic_string();
        if (item.is_directory())
            name += '/';
        names.push_back(name);
    }
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

CliResult Sandbox::run(const std::vector<std::string>& args, const std::string& input) const
{
    // The program's own scratch files live under "work", away from the
    // trees that tests inspect.
    const fs::path work = root_ / "work";
    const fs::path in = work / "stdin";
    const fs::path out = work / "stdout";
    const fs::path err = work / "stderr";
    {
        // The block closes the stream, and so flushes it, before the program starts reading the
        // file.
        std::ofstream feed(in, std::ios::binary);
        feed << input;
    }
    // The cd makes relative names in args resolve inside the sandbox without changing the test
    // program's own working directory.
    std::string command =
        "cd " + shellQuoted(root_.string()) + " && " + shellQuoted(KELPACK_BINARY);
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    command += " <" + shellQuoted(in.string()) + " >" + shellQuoted(out.string()) + " 2>" +
               shellQuoted(err.string());

    CliResult result;
    const int status = std::system(command.c_str());
    // exitStatus keeps its -1 if no shell could be started or it did not exit normally.
    if (status != -1 && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

// The caller has to wait for the returned pid, or the ended child stays a zombie; it is -1 when
// fork fails. A child that cannot change folder or start the program ends with 127.
int Sandbox::start(const fs::path& folder, const std::vector<std::string>& args) const
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _exit skips exit handlers and the stdio buffers copied from the parent, which exit would
        // write a second time.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv{const_cast<char*>(KELPACK_BINARY)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KELPACK_BINARY, argv.data());
        ::_exit(127);
    }
    return pid;
}

std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error code ends the loop instead of throwing, so a missing folder gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace clitest
