// The files of a new archive as one stream, read as the packing asks: each
// byte at its offset across file boundaries and empty files, and a file that
// changes once part of it is in the stream stops the run, named.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "file_stream_source.h"

namespace {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch()
        : root_(fs::temp_directory_path() /
                ("kelpack_stream_" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(root_);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        const fs::path p = root_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    fs::path root_;
};

std::string patterned(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

TEST(FileStreamSource, GivesEveryFileAtItsOffset)
{
    Scratch scratch;
    const std::string a = patterned(70000, 'a'), c = patterned(5, 'c'), d = patterned(123457, 'd');
    std::vector<kelpack::StreamedFile> files{{scratch.write("a", a), a.size()},
                                             {scratch.write("b", ""), 0},
                                             {scratch.write("c", c), c.size()},
                                             {scratch.write("d", d), d.size()}};
    kelpack::FileStreamSource source(files);
    const std::string all = a + c + d;
    // Steps that end inside files and on their boundaries; what was
    // released before is not looked at again.
    std::size_t checked = 0;
    for (std::size_t end : {std::size_t{1}, std::size_t{4096}, a.size(), a.size() + 3,
                            std::size_t{100000}, all.size() + 10}) {
        source.require(end);
        end = std::min(end, all.size());
        for (; checked < end; ++checked)
            ASSERT_EQ(source.data()[checked], static_cast<std::uint8_t>(all[checked])) << checked;
        source.release(checked > 8192 ? checked - 8192 : 0);
    }
    EXPECT_EQ(checked, all.size());
}

struct ChangeCase {
    const char* title;
    std::uint64_t plannedSize;                    // what the walk saw
    std::function<void(const fs::path&)> change;  // once part of it is read
    const char* problem;
};

TEST(FileStreamSource, AFileThatChangesStopsTheRunNamed)
{
    const std::string bytes = patterned(20000, 'x');
    const ChangeCase cases[] = {
        {"another size when its turn comes", 19999, nullptr, "changed size since it was found"},
        {"grown while read", 20000,
         [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; },
         "grew while it was read"},
        {"cut while read", 20000, [](const fs::path& p) { fs::resize_file(p, 15000); },
         "shrank while it was read"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.title);
        Scratch scratch;
        const fs::path first = scratch.write("first.txt", "before");
        const fs::path changing = scratch.write("changing.log", bytes);
        kelpack::FileStreamSource source({{first, 6}, {changing, c.plannedSize}});
        std::string message;
        try {
            source.require(6 + 10000);
            if (c.change)
                c.change(changing);
            source.require(6 + c.plannedSize);
        } catch (const kelpack::SourceChanged& e) {
            message = e.what();
        }
        EXPECT_NE(message.find("changing.log"), std::string::npos) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

}  // namespace
