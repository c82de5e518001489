// The rows' arena and the chunks under it: blocks are distinct, aligned and
// writable, a chunk goes back with its last block and is kept for the next
// taker until trimmed, a block larger than a chunk has a mapping of its own,
// and a table whose rows come from a reused chunk still reads fresh records.
#include "CPageChunks.h"
#include "CRowArena.h"
#include "ConfigTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

class CRowArenaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Pooled())
            GTEST_SKIP() << "rows come from the heap under AddressSanitizer";
        CPageChunks::Trim();
        chunksBefore = CRowArena::ChunkCount();
        liveBefore = CRowArena::LiveBytes();
    }
    void TearDown() override { CPageChunks::Trim(); }
    static bool Pooled()
    {
        void *probe = CRowArena::Allocate(16);
        const bool pooled = CRowArena::LiveBytes() > 0;
        CRowArena::Free(probe, 16);
        return pooled;
    }
    std::size_t chunksBefore = 0, liveBefore = 0;
};

TEST_F(CRowArenaTest, BlocksAreDistinctAlignedWritableAndTheirChunksAreKeptUntilTrimmed)
{
    // Sizes of real tables, enough of them to fill several chunks.
    const std::size_t sizes[] = {sizeof(tagFunCode) * 37, sizeof(tagAlarmItem) * 120, sizeof(tagSignalItem) * 3, 1};
    std::vector<std::pair<unsigned char *, std::size_t>> blocks;
    std::size_t total = 0;
    for (int i = 0; total < 3 * CPageChunks::kChunkBytes; ++i) {
        const std::size_t n = sizes[i % 4];
        auto *p = static_cast<unsigned char *>(CRowArena::Allocate(n));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        std::memset(p, i & 0xFF, n);
        blocks.push_back({p, n});
        total += n;
    }
    EXPECT_GE(CRowArena::ChunkCount(), chunksBefore + 3);
    EXPECT_GE(CRowArena::LiveBytes(), liveBefore + total);
    for (std::size_t i = 0; i < blocks.size(); ++i) { // no block overlapped another
        ASSERT_EQ(blocks[i].first[0], i & 0xFF) << i;
        ASSERT_EQ(blocks[i].first[blocks[i].second - 1], i & 0xFF) << i;
    }
    const std::size_t held = CRowArena::ChunkCount() - chunksBefore;
    for (std::size_t pass = 0; pass < 2; ++pass) // freed in an order unlike the allocation's
        for (std::size_t i = pass; i < blocks.size(); i += 2)
            CRowArena::Free(blocks[i].first, blocks[i].second);
    EXPECT_EQ(CRowArena::LiveBytes(), liveBefore);
    EXPECT_EQ(CRowArena::ChunkCount(), chunksBefore);
    EXPECT_GE(CPageChunks::KeptChunks(), held);
    CPageChunks::Trim();
    EXPECT_EQ(CPageChunks::KeptChunks(), 0u);
}

TEST_F(CRowArenaTest, ABlockLargerThanAChunkHasItsOwnMappingAndGoesBackAtOnce)
{
    const std::size_t n = CPageChunks::kChunkBytes + 12345;
    auto *p = static_cast<unsigned char *>(CRowArena::Allocate(n));
    p[0] = 1;
    p[n - 1] = 2;
    EXPECT_EQ(CRowArena::ChunkCount(), chunksBefore + 1);
    EXPECT_EQ(CPageChunks::ChunkOf(p), CPageChunks::ChunkOf(p + 100));
    CRowArena::Free(p, n);
    EXPECT_EQ(CRowArena::ChunkCount(), chunksBefore);
    EXPECT_EQ(CPageChunks::KeptChunks(), 0u) << "only whole chunks are kept";
}

TEST_F(CRowArenaTest, TheLastBlockFreedGivesItsRoomToTheNext)
{
    void *keep = CRowArena::Allocate(100);
    void *grown = CRowArena::Allocate(sizeof(tagFunCode) * 4);
    CRowArena::Free(grown, sizeof(tagFunCode) * 4);
    void *again = CRowArena::Allocate(sizeof(tagFunCode) * 8);
    EXPECT_EQ(again, grown);
    CRowArena::Free(again, sizeof(tagFunCode) * 8);
    CRowArena::Free(keep, 100);
    EXPECT_EQ(CRowArena::LiveBytes(), liveBefore);
}

// A reused chunk holds what it held: the rows of a table built in it must
// still be the fresh records, and an arena head must not take old links.
TEST_F(CRowArenaTest, RowsFromAReusedChunkReadAsFreshRecords)
{
    const std::size_t n = CPageChunks::kChunkBytes - 4096; // fills a chunk of its own
    auto *dirty = static_cast<unsigned char *>(CRowArena::Allocate(n));
    std::memset(dirty, 0xAB, n);
    CRowArena::Free(dirty, n);
    ASSERT_GE(CPageChunks::KeptChunks(), 1u);
    const std::size_t kept = CPageChunks::KeptChunks();

    {
        tagFunCodeGroup group;
        group.codes.Reserve(3);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(group.codes.Append(), nullptr);
        EXPECT_LT(CPageChunks::KeptChunks(), kept) << "the kept chunk was not reused";
        static const tagFunCode fresh{};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::memcmp(&group.codes[i], &fresh, sizeof fresh), 0) << i;
        EXPECT_EQ(group.codes[1].nAccess, 2);
        tagAlarmTable alarm;
        alarm.items.Reserve(2);
        ASSERT_NE(alarm.items.Append(), nullptr);
        EXPECT_EQ(alarm.items[0].szText4[511], 0);
        group.codes.Clear();
    }
    EXPECT_EQ(CRowArena::LiveBytes(), liveBefore);
}

} // namespace
