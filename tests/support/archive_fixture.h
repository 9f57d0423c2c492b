#pragma once
// Base fixture for tests that run the reader on archives: load() keeps each
// archive alive for the test, and every archive loaded is held, after the
// test body, to the rule that the one-pass walk and extraction by name give
// the same bytes for every entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/extract.h"
#include "support/walk_check.h"

namespace testsupport {

struct Extracted {
    bool ok = false;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;
    bool bufferNull = true;
};

class ArchiveFixture : public ::testing::Test {
protected:
    ArchiveSource& load(const std::vector<std::uint8_t>& archive)
    {
        archives_.push_back(archive);
        const std::vector<std::uint8_t>& kept = archives_.back();
        sources_.push_back(ArchiveSource{kept.data(), static_cast<std::uint32_t>(kept.size()), 0});
        return sources_.back();
    }

    // extractEntry on the last archive loaded.
    Extracted extract(const std::string& name, const char* password = nullptr)
    {
        Extracted result;
        std::uint8_t* output = reinterpret_cast<std::uint8_t*>(&result);  // must be overwritten
        result.size = 0xDEADBEEF;
        result.ok =
            extractEntry(&output, &result.size, name.c_str(), sources_.back(), password) == 1;
        result.bufferNull = output == nullptr;
        if (output != nullptr && result.ok)
            result.data.assign(output, output + result.size);
        if (result.ok)
            std::free(output);
        return result;
    }

    void TearDown() override
    {
        for (const std::vector<std::uint8_t>& archive : archives_)
            EXPECT_EQ(compareWalkWithExtraction(archive), "") << "walk and extraction disagree";
    }

private:
    std::deque<std::vector<std::uint8_t>> archives_;
    std::deque<ArchiveSource> sources_;
};

}  // namespace testsupport
