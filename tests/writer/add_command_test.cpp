// kelpack a from the outside: exit codes, the archive it leaves, and that a
// failure leaves no archive behind and an existing one untouched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int run(const std::string& arguments)
{
    const std::string command =
        std::string("\"") + KELPACK_PATH + "\" " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AddCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("kelpack_add_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "product" / "Docs");
        fs::create_directories(root / "product" / "Empty");
        std::ofstream(root / "product" / "Docs" / "readme.txt")
            << std::string(5000, 'k') << "end\n";
        std::ofstream(root / "product" / "app.ini") << "[Main]\nLanguage=1\n";
        std::ofstream(root / "product" / "zero.dat");
    }
    void TearDown() override { fs::remove_all(root); }
    std::string path(const char* name) const { return "\"" + (root / name).string() + "\""; }
    fs::path root;
};

TEST_F(AddCommand, WritesAnArchiveThatTestsClean)
{
    for (const char* options : {"", "-m0", "-m0 -psecret", "-m1 -s-", "-m3", "-m5 -psecret"}) {
        SCOPED_TRACE(options);
        fs::remove(root / "out.rar");
        EXPECT_EQ(run(std::string("a ") + options + " " + path("out.rar") + " " + path("product")),
                  0);
        ASSERT_TRUE(fs::exists(root / "out.rar"));
        const std::string password =
            std::string(options).find("-p") != std::string::npos ? "-psecret " : "";
        EXPECT_EQ(run("t " + password + path("out.rar")), 0);
        for (const auto& item : fs::directory_iterator(root))
            EXPECT_EQ(item.path().filename().string().rfind("out.rar.", 0), std::string::npos)
                << "left behind: " << item.path();
    }
}

// Entries whose packed data passes the output's buffer: each header is
// written before its data and again, in place, once the data is packed;
// the first ones are in the file by then, a later one may still be in the
// buffer.
TEST_F(AddCommand, HeadersOfLargeEntriesAreWrittenAgainInPlace)
{
    std::mt19937 random(17);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        std::string bytes(1500000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(root / "product" / name, std::ios::binary) << bytes;
    }
    for (const char* options : {"-m1", "-m2 -psecret"}) {
        SCOPED_TRACE(options);
        fs::remove(root / "big.rar");
        ASSERT_EQ(run(std::string("a ") + options + " " + path("big.rar") + " " + path("product")),
                  0);
        EXPECT_GT(fs::file_size(root / "big.rar"), 4500000u);
        const std::string password =
            std::string(options).find("-p") != std::string::npos ? "-psecret " : "";
        EXPECT_EQ(run("t " + password + path("big.rar")), 0);
    }
}

TEST_F(AddCommand, FailuresLeaveNoArchiveAndKeepAnOldOne)
{
    struct Case {
        const char* name;
        std::string arguments;
    };
    const Case cases[] = {
        {"missing input", "a " + path("new.rar") + " " + path("no-such-folder")},
        {"unknown option", "a -x " + path("new.rar") + " " + path("product")},
        {"bad method", "a -m9 " + path("new.rar") + " " + path("product")},
        {"nothing to add", "a " + path("new.rar")},
        {"unwritable target", "a " + path("product/Docs/readme.txt/x.rar") + " " + path("product")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.arguments), 2) << c.name;
        EXPECT_FALSE(fs::exists(root / "new.rar")) << c.name;
    }

    std::ofstream(root / "old.rar") << "previous archive";
    EXPECT_EQ(run("a " + path("old.rar") + " " + path("product") + " " + path("no-such-file")), 2);
    std::ifstream in(root / "old.rar");
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "previous archive");
}

// Runs kelpack with `arguments`; its standard error lands in `err`.
int runCapturingErrors(const std::string& arguments, const fs::path& errFile, std::string& err)
{
    const std::string command = std::string("\"") + KELPACK_PATH + "\" " + arguments +
                                " >/dev/null 2>\"" + errFile.string() + "\"";
    const int status = std::system(command.c_str());
    std::ifstream in(errFile);
    err.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The reader finds an entry by name with '\', '/' and '_' alike and letters
// in any case; two such names in one archive would leave the second one
// unreachable (and `p` would print the first one's bytes for it). The second
// is skipped with a warning naming both, and the rest is archived.
TEST_F(AddCommand, SkipsTheSecondOfTwoNamesTheReaderCountsAsOne)
{
    struct Case {
        const char* first;
        const char* second;
        const char* clashes[2];  // the two paths the message must name
    };
    const Case cases[] = {
        {"a/b.txt", "a_b.txt", {"a/b.txt", "a_b.txt"}},
        {"x/y/z", "x_y/z", {"x/y", "x_y"}},  // the folders x\y and x_y are one already
        {"Docs/Readme.txt", "Docs/README.TXT", {"Docs/Readme.txt", "Docs/README.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        const fs::path tree = root / "clash";
        fs::remove_all(tree);
        for (const char* name : {c.first, c.second}) {
            fs::create_directories((tree / name).parent_path());
            std::ofstream(tree / name) << name;
        }
        std::string err;
        fs::remove(root / "clash.rar");
        EXPECT_EQ(runCapturingErrors("a " + path("clash.rar") + " " + path("clash"),
                                     root / "err.txt", err),
                  1);
        EXPECT_EQ(run("t " + path("clash.rar")), 0);
        for (const char* clash : c.clashes)
            EXPECT_NE(err.find((tree / clash).string()), std::string::npos) << clash << "\n" << err;
    }

    // Names that only look alike stay apart, and each reads back as itself.
    const fs::path tree = root / "apart";
    fs::create_directories(tree / "a");
    std::ofstream(tree / "a" / "b.txt") << "inside";
    std::ofstream(tree / "a-b.txt") << "dash";
    std::string err;
    ASSERT_EQ(
        runCapturingErrors("a " + path("apart.rar") + " " + path("apart"), root / "err.txt", err),
        0)
        << err;
    const std::string print = "p " + path("apart.rar") + " ";
    const std::string out = (root / "out.txt").string();
    for (const auto& [name, content] : {std::pair<std::string, std::string>{"a\\b.txt", "inside"},
                                        std::pair<std::string, std::string>{"a-b.txt", "dash"}}) {
        const std::string command =
            std::string("\"") + KELPACK_PATH + "\" " + print + "'" + name + "' >\"" + out + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
        std::ifstream in(out);
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            content)
            << name;
    }
}

// A shell's * in a folder that holds a file named "-pgotcha" puts that name
// after the archive's: it is a path to store, not a password to encrypt with.
TEST_F(AddCommand, EverythingAfterTheArchiveIsAPath)
{
    const fs::path tree = root / "dashes";
    fs::create_directories(tree);
    std::ofstream(tree / "-pgotcha") << "a file, not a password";
    std::ofstream(tree / "-m0") << "a file, not a method";
    std::ofstream(tree / "notes.txt") << "notes";
    const std::string kelpack = std::string("\"") + KELPACK_PATH + "\"";
    const std::string in = "cd \"" + tree.string() + "\" && ";
    ASSERT_EQ(
        std::system(
            (in + kelpack + " a ../dashes.rar -pgotcha -m0 notes.txt >/dev/null 2>&1").c_str()),
        0);
    // Read back without a password: nothing is encrypted, and each file is
    // there under its own name with its own bytes.
    const std::string out = (root / "out.txt").string();
    for (const auto& [name, content] :
         {std::pair<std::string, std::string>{"-pgotcha", "a file, not a password"},
          std::pair<std::string, std::string>{"-m0", "a file, not a method"},
          std::pair<std::string, std::string>{"notes.txt", "notes"}}) {
        const std::string print =
            kelpack + " p " + path("dashes.rar") + " '" + name + "' >\"" + out + "\"";
        ASSERT_EQ(std::system(print.c_str()), 0) << name;
        std::ifstream read(out);
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>()),
            content)
            << name;
    }
}

}  // namespace
