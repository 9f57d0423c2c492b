#include <gtest/gtest.h>

#include "archive/archive_source.h"
#include "archive/crc32.h"

TEST(Crc32, KnownVectors)
{
    buildCrcTable();
    EXPECT_EQ(crc32Of("", 0), 0u);
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
}
