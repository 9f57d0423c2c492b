// kelpack a over crafted trees: what cannot be stored is skipped and named
// while the rest is archived (exit 1), links are followed with loops cut,
// the read-only attribute and folders' times are recorded, and archives the
// reader could not walk are refused before anything is written.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_entries.h"
#include "cli_runner.h"
#include "support/archive_builder.h"

namespace {

namespace fs = std::filesystem;
using clitest::CliResult;
using clitest::Sandbox;
using writer_test::findEntry;
using writer_test::listArchiveFile;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> namesIn(const std::string& archive)
{
    std::vector<std::string> names;
    for (const auto& e : listArchiveFile(archive))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether this process can still open a file it has taken every permission
// from: root can, so a chmod 000 proves nothing there.
bool permissionsStopUs(const fs::path& file)
{
    std::ifstream probe(file);
    return !probe.is_open();
}

bool makeSocket(const fs::path& where)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = where.string();
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

struct SkipCase {
    const char* title;
    // Puts the odd thing into the tree; false when this host cannot show
    // the case (the reason is in `why`).
    std::function<bool(const fs::path& tree, std::string& why)> make;
    const char* skippedPath;  // as the warning must name it
    std::vector<const char*> reasonParts;
    std::vector<std::string> stored;  // every entry the archive must hold
};

const SkipCase kSkipCases[] = {
    {"dangling link",
     [](const fs::path& t, std::string&) {
         fs::create_symlink("nowhere", t / "dl");
         return true;
     },
     "tree/dl",
     {"dangling link"},
     {"keep.txt"}},
    {"link to itself",
     [](const fs::path& t, std::string&) {
         fs::create_symlink("self", t / "self");
         return true;
     },
     "tree/self",
     {"loops"},
     {"keep.txt"}},
    {"named pipe",
     [](const fs::path& t, std::string&) { return ::mkfifo((t / "pipe").c_str(), 0644) == 0; },
     "tree/pipe",
     {"named pipe"},
     {"keep.txt"}},
    {"socket",
     [](const fs::path& t, std::string& why) {
         why = "no Unix socket can be bound here";
         return makeSocket(t / "sock");
     },
     "tree/sock",
     {"socket"},
     {"keep.txt"}},
    {"link to a device",
     [](const fs::path& t, std::string&) {
         fs::create_symlink("/dev/null", t / "null");
         return true;
     },
     "tree/null",
     {"a device"},
     {"keep.txt"}},
    {"link to the folder that holds it",
     [](const fs::path& t, std::string&) {
         fs::create_directories(t / "sub");
         std::ofstream(t / "sub" / "in.txt") << "in";
         fs::create_symlink("..", t / "sub" / "up");
         return true;
     },
     "tree/sub/up",
     {"a loop", "not followed"},
     {"keep.txt", "sub", "sub\\in.txt"}},
    {"names that differ only in case",
     [](const fs::path& t, std::string&) {
         std::ofstream(t / "NOTES.TXT") << "upper";
         std::ofstream(t / "notes.txt") << "lower";
         return true;
     },
     "tree/notes.txt",
     {"tree/NOTES.TXT"},
     {"NOTES.TXT", "keep.txt"}},
    {"unreadable file",
     [](const fs::path& t, std::string& why) {
         std::ofstream(t / "secret.txt") << "secret";
         fs::permissions(t / "secret.txt", fs::perms::none);
         why = "running as root: chmod 000 does not keep this process from reading";
         return permissionsStopUs(t / "secret.txt");
     },
     "tree/secret.txt",
     {"cannot open", "Permission denied"},
     {"keep.txt"}},
    {"unreadable folder",
     [](const fs::path& t, std::string& why) {
         fs::create_directories(t / "locked");
         std::ofstream(t / "locked" / "hidden.txt") << "hidden";
         fs::permissions(t / "locked", fs::perms::none);
         why = "running as root: chmod 000 does not keep this process from listing";
         return permissionsStopUs(t / "locked" / "hidden.txt");
     },
     "tree/locked",
     {"contents cannot be listed"},
     {"keep.txt", "locked"}},
    // A file whose size, as stat gives it, is not what reading finds: the
    // kernel's status files say 0 bytes and hold more. Reading only up to
    // the size seen would store an empty file as if it were the whole.
    {"file larger than its size said",
     [](const fs::path& t, std::string& why) {
         why = "no /proc/self/status on this host";
         if (!fs::exists("/proc/self/status"))
             return false;
         fs::create_symlink("/proc/self/status", t / "status");
         return true;
     },
     "tree/status",
     {"grew while it was read"},
     {"keep.txt"}},
    // And the other way: the kernel's device files say a page and hold a
    // few bytes. Stored, the entry would claim bytes that were never there.
    {"file shorter than its size said",
     [](const fs::path& t, std::string& why) {
         why = "no /sys/devices/system/cpu/online on this host";
         if (!fs::exists("/sys/devices/system/cpu/online"))
             return false;
         fs::create_symlink("/sys/devices/system/cpu/online", t / "online");
         return true;
     },
     "tree/online",
     {"shrank while it was read"},
     {"keep.txt"}},
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.title; }

class SkippedPaths : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkippedPaths, AreNamedWhileTheRestIsArchived)
{
    const SkipCase& c = GetParam();
    Sandbox box;
    const fs::path tree = box.root() / "tree";
    fs::create_directories(tree);
    std::ofstream(tree / "keep.txt") << "kept";
    std::string why;
    const bool shown = c.make(tree, why);
    // Lets the sandbox be removed whatever the case locked, after the run.
    struct Unlock {
        fs::path tree;
        ~Unlock()
        {
            for (const auto& item : fs::directory_iterator(tree)) {
                std::error_code ec;
                if (!fs::is_symlink(item.symlink_status()))
                    fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
    } unlock{tree};
    if (!shown)
        GTEST_SKIP() << why;
    const CliResult r = box.run({"a", "out.rar", "tree"});
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    const std::string warning = std::string("warning: ") + c.skippedPath + ": ";
    EXPECT_TRUE(has(r.err, warning)) << r.err;
    for (const char* part : c.reasonParts)
        EXPECT_TRUE(has(r.err, part)) << part << "\n" << r.err;
    EXPECT_TRUE(has(r.err, "1 path skipped")) << r.err;
    EXPECT_EQ(namesIn(box.path("out.rar")), c.stored);
    EXPECT_EQ(box.run({"t", "out.rar"}).exitStatus, 0);
}

std::string caseName(const ::testing::TestParamInfo<SkipCase>& info)
{
    std::string name;
    for (const char c : std::string(info.param.title))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(AddTree, SkippedPaths, ::testing::ValuesIn(kSkipCases), caseName);

// The format has no link entry: a link is stored as what it points to, a
// folder's link as the folder's contents, wherever the target lies.
TEST(AddTree, LinksAreStoredAsWhatTheyPointTo)
{
    Sandbox box;
    const fs::path tree = box.root() / "tree";
    fs::create_directories(tree / "real");
    fs::create_directories(box.root() / "outside");
    std::ofstream(tree / "real" / "inner.txt") << "inner";
    std::ofstream(box.root() / "outside" / "far.txt") << "far";
    fs::create_directory_symlink("real", tree / "alias");
    fs::create_symlink("real/inner.txt", tree / "file-link");
    fs::create_directory_symlink("../outside", tree / "out");

    const CliResult r = box.run({"a", "out.rar", "tree"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(namesIn(box.path("out.rar")),
              (std::vector<std::string>{"alias", "alias\\inner.txt", "file-link", "out",
                                        "out\\far.txt", "real", "real\\inner.txt"}));
    const std::pair<const char*, const char*> contents[] = {
        {"alias\\inner.txt", "inner"}, {"file-link", "inner"}, {"out\\far.txt", "far"}};
    for (const auto& [name, text] : contents) {
        const CliResult printed = box.run({"p", "out.rar", name});
        EXPECT_EQ(printed.exitStatus, 0) << name;
        EXPECT_EQ(printed.out, text) << name;
    }
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(AddTree, RecordsTheReadOnlyAttributeAndFoldersTimes)
{
    Sandbox box;
    const fs::path tree = box.root() / "tree";
    fs::create_directories(tree / "Docs");
    std::ofstream(tree / "Docs" / "fixed.txt") << "do not change";
    std::ofstream(tree / "Docs" / "notes.txt") << "change me";
    std::ofstream(tree / "private.txt") << "mine";
    ::chmod((tree / "Docs" / "fixed.txt").c_str(), 0444);
    ::chmod((tree / "Docs" / "notes.txt").c_str(), 0664);
    ::chmod((tree / "private.txt").c_str(), 0600);
    const std::time_t folderTime = localTime(2021, 6, 15, 10, 20, 30);
    const utimbuf times{folderTime, folderTime};
    ASSERT_EQ(::utime((tree / "Docs").c_str(), &times), 0);

    const CliResult r = box.run({"a", "out.rar", "tree"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto entries = listArchiveFile(box.path("out.rar"));
    struct Expected {
        const char* name;
        std::uint32_t attributes;
    };
    const Expected expected[] = {{"Docs", 0x10},
                                 {"Docs\\fixed.txt", 0x21},
                                 {"Docs\\notes.txt", 0x20},
                                 {"private.txt", 0x20}};
    for (const Expected& e : expected) {
        const auto* entry = findEntry(entries, e.name);
        ASSERT_NE(entry, nullptr) << e.name;
        EXPECT_EQ(entry->attributes, e.attributes) << e.name;
    }
    EXPECT_EQ(findEntry(entries, "Docs")->dosTime, testsupport::dosTime(2021, 6, 15, 10, 20, 30));
}

// A file of `size` bytes that takes no room on the disk.
void makeSparse(const fs::path& file, std::uintmax_t size)
{
    std::ofstream(file).close();
    fs::resize_file(file, size);
}

void writeBytes(const fs::path& file, std::size_t size, bool random)
{
    std::string bytes(size, 'z');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        if (random)
            c = static_cast<char>(state >> 24);
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

// Sets an environment variable for the commands a test runs, and clears it.
class ScopedLimit {
public:
    explicit ScopedLimit(const std::string& value)
    {
        if (!value.empty())
            ::setenv("KELPACK_TEST_MAX_ARCHIVE_SIZE", value.c_str(), 1);
    }
    ~ScopedLimit() { ::unsetenv("KELPACK_TEST_MAX_ARCHIVE_SIZE"); }
};

// Marker and main header, then a header of 32 bytes and the name per entry.
constexpr std::uint64_t kArchiveHead = 7 + 13;
constexpr std::uint64_t kEntryHead = 32;

TEST(AddTree, RefusesWhatTheReaderCouldNotWalkAndKeepsTheOldArchive)
{
    struct Case {
        const char* title;
        std::function<void(const fs::path& tree)> make;
        std::vector<std::string> options;
        std::string limit;  // lowered limit; empty: the real one
        int exitStatus;
        std::string message;  // in the error, when refused
    };
    const std::uint64_t justFits = kArchiveHead + kEntryHead + 5 + 1000;
    const std::uint64_t justFitsEncrypted = kArchiveHead + kEntryHead + 5 + 1008;
    const std::uint64_t oneBig = kArchiveHead + kEntryHead + 3 + 0x7FFFFFFFull;
    const std::uint64_t twoLarge = kArchiveHead + 2 * (kEntryHead + 2) + 2 * 1100000000ull;
    const Case cases[] = {
        {"an entry past 2 GiB - 1",
         [](const fs::path& t) { makeSparse(t / "big", 0x80000000ull); },
         {"-m0"},
         "",
         2,
         "2147483648 bytes, more than an archive entry can hold"},
        {"an entry past 2 GiB - 1, to be packed",
         [](const fs::path& t) { makeSparse(t / "big", 0x80000000ull); },
         {"-m5"},
         "",
         2,
         "2147483648 bytes, more than an archive entry can hold"},
        {"one stored file of 2 GiB - 1",
         [](const fs::path& t) { makeSparse(t / "big", 0x7FFFFFFFull); },
         {"-m0"},
         "",
         2,
         "would be " + std::to_string(oneBig) + " bytes"},
        {"two stored files of 1.1 GB",
         [](const fs::path& t) {
             makeSparse(t / "f1", 1100000000ull);
             makeSparse(t / "f2", 1100000000ull);
         },
         {"-m0"},
         "",
         2,
         "would be " + std::to_string(twoLarge) + " bytes"},
        {"a name longer than the reader keeps",
         [](const fs::path& t) {
             const std::string folder(100, 'f');
             fs::create_directories(t / folder);
             std::ofstream(t / folder / (std::string(159, 'n') + ".txt")) << "long";
         },
         {},
         "",
         2,
         "name longer than the 259 characters"},
        {"a name as long as the reader keeps",
         [](const fs::path& t) {
             const std::string folder(100, 'f');
             fs::create_directories(t / folder);
             std::ofstream(t / folder / (std::string(154, 'n') + ".txt")) << "long";
         },
         {"-m1"},
         "",
         0,
         ""},
        {"stored, exactly at the limit",
         [](const fs::path& t) { writeBytes(t / "f.bin", 1000, true); },
         {"-m0"},
         std::to_string(justFits),
         0,
         ""},
        {"stored, one byte past the limit",
         [](const fs::path& t) { writeBytes(t / "f.bin", 1000, true); },
         {"-m0"},
         std::to_string(justFits - 1),
         2,
         "would be " + std::to_string(justFits) + " bytes"},
        {"stored and encrypted, exactly at the limit",
         [](const fs::path& t) { writeBytes(t / "f.bin", 1000, true); },
         {"-m0", "-psecret"},
         std::to_string(justFitsEncrypted),
         0,
         ""},
        {"stored and encrypted, past it by the cipher's padding",
         [](const fs::path& t) { writeBytes(t / "f.bin", 1000, true); },
         {"-m0", "-psecret"},
         std::to_string(justFitsEncrypted - 1),
         2,
         "would be " + std::to_string(justFitsEncrypted) + " bytes"},
        {"packed, and random bytes do not shrink",
         [](const fs::path& t) { writeBytes(t / "f.bin", 5000, true); },
         {"-m1"},
         "3000",
         2,
         "the packed archive would be"},
        {"packed below the limit that the input passes",
         [](const fs::path& t) { writeBytes(t / "f.bin", 5000, false); },
         {"-m5"},
         "3000",
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Sandbox box;
        const fs::path tree = box.root() / "tree";
        fs::create_directories(tree);
        c.make(tree);
        box.write("old.rar", "the previous archive");
        std::vector<std::string> args{"a"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("old.rar");
        args.push_back("tree");
        CliResult r;
        {
            ScopedLimit limit(c.limit);
            r = box.run(args);
        }
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(box.root()))
            left.push_back(item.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"old.rar", "tree", "work"}));
        if (c.exitStatus == 0) {
            std::vector<std::string> test{"t"};
            if (c.options.size() > 1)
                test.push_back(c.options[1]);
            test.push_back("old.rar");
            EXPECT_EQ(box.run(test).exitStatus, 0);
            if (c.options.front() == "-m0") {
                EXPECT_EQ(fs::file_size(box.root() / "old.rar"), std::stoull(c.limit));
            }
        } else {
            EXPECT_TRUE(has(r.err, c.message)) << r.err;
            EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
            EXPECT_EQ(box.read("old.rar"), "the previous archive");
        }
    }
}

}  // namespace
