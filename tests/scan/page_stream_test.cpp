/*
 * Checks how PageStream handles its memory: when the data may move, when memory is kept for the
 * next page, and that a refused request changes nothing. The tests compare the data pointer as
 * well as the bytes, because rows can be read straight into SpareRoom and then added with Commit.
 */
#include "scan/page_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace brelvin {
namespace {

TEST(PageStream, ReservedPageIsNeverMovedAndMemoryIsReusedForTheNextPage) {
    PageStream stream;
    ASSERT_TRUE(stream.Reserve(1000));
    const std::uint8_t* memory = stream.data();
    const std::string header(54, 'H');
    ASSERT_TRUE(stream.Write(header.data(), header.size()));
    // Nine blocks and the header make 54 + 9 * 100 = 954 bytes, which fit into the 1000 reserved,
    // so the data has no reason to move.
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
        // Each chunk has a byte value of its own, so a chunk lost or misplaced while the buffer
        // grows shows up.
        const std::string chunk(37, static_cast<char>(i));
        ASSERT_TRUE(stream.Write(chunk.data(), chunk.size()));
        expected += chunk;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()), expected);
}

TEST(PageStream, ImpossibleReservationLeavesTheStreamAlone) {
    PageStream stream;
    ASSERT_TRUE(stream.Write("abc", 3));
    // Half the range of size_t is more than an allocation can supply; the answer must be false,
    // not an exception.
    EXPECT_FALSE(stream.Reserve(static_cast<std::size_t>(-1) / 2));
    EXPECT_EQ(stream.size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), 3), "abc");
}

TEST(PageStream, RowsReadInPlaceAreCommittedWithoutACopy) {
    PageStream stream;
    ASSERT_TRUE(stream.Reserve(10));
    ASSERT_TRUE(stream.Write("ab", 2));
    EXPECT_EQ(stream.SpareRoom(), stream.data() + 2);
    EXPECT_EQ(stream.spare_bytes(), 8u);
    std::memcpy(stream.SpareRoom(), "cde", 3);
    // Only now do the three bytes count: the size goes from 2 to 5 and 5 bytes of room remain,
    // which is why 6 are refused below.
    EXPECT_TRUE(stream.Commit(3));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()), "abcde");
    EXPECT_FALSE(stream.Commit(6));  // more than the room left: nothing changes
    EXPECT_EQ(stream.size(), 5u);
    ASSERT_TRUE(stream.Write("f", 1));  // writing goes on after the committed rows
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()), "abcdef");
}

}  // namespace
}  // namespace brelvin
