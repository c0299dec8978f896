#include "scan/page_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace brelvin {
namespace {

TEST(PageStream, ReservedPageIsNeverMovedAndMemoryIsReusedForTheNextPage) {
    PageStream stream;
    ASSERT_TRUE(stream.Reserve(1000));
    const std::uint8_t* memory = stream.data();
    const std::string header(54, 'H');
    ASSERT_TRUE(stream.Write(header.data(), header.size()));
    for (int block = 0; block < 9; ++block) {
        const std::string rows(100, static_cast<char>('a' + block));
        ASSERT_TRUE(stream.SeekToEnd());
        ASSERT_TRUE(stream.Write(rows.data(), rows.size()));
    }
    EXPECT_EQ(stream.size(), 954u);
    EXPECT_EQ(stream.data(), memory);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()) + 54, 3), "aaa");

    stream.Reset();
    EXPECT_EQ(stream.size(), 0u);
    ASSERT_TRUE(stream.Reserve(1000));
    EXPECT_EQ(stream.data(), memory);
}

TEST(PageStream, GrowsWhenNotReservedAndKeepsWhatItHeld) {
    PageStream stream;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        const std::string chunk(37, static_cast<char>(i));
        ASSERT_TRUE(stream.Write(chunk.data(), chunk.size()));
        expected += chunk;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()), expected);
}

TEST(PageStream, ImpossibleReservationLeavesTheStreamAlone) {
    PageStream stream;
    ASSERT_TRUE(stream.Write("abc", 3));
    EXPECT_FALSE(stream.Reserve(static_cast<std::size_t>(-1) / 2));
    EXPECT_EQ(stream.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), 3), "abc");
}

}  // namespace
}  // namespace brelvin
