// The option nodes' pool: nodes are distinct, aligned and reused once
// freed, and every slab goes back to the system with its last node, also
// when several threads allocate and free at once.
#include "COptionNodePool.h"
#include "CPageChunks.h"
#include "ConfigTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

// The tests compare with the counts taken in SetUp() instead of with zero, so nodes that were
// alive before a test do not disturb it.
class COptionNodePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Pooled())
            GTEST_SKIP() << "nodes come from the heap under AddressSanitizer";
        // Read after the probe in Pooled() has been freed, so that its node is not part of the
        // baseline.
        slabsBefore = COptionNodePool::SlabCount();
        liveBefore = COptionNodePool::LiveNodes();
    }
    static bool Pooled()
    {
        // The counter is read while the probe is alive. If nodes come from the heap it stays at 0
        // and the test is skipped.
        auto *probe = new tagFunCodeOption{};
        const bool pooled = COptionNodePool::LiveNodes() > 0;
        delete probe;
        return pooled;
    }
    std::size_t slabsBefore = 0, liveBefore = 0;
};

// Enough nodes to fill several slabs.
constexpr int kManyNodes = 10000;
// The division rounds down, giving the number of chunks that the node bytes alone would fill. It
// is a lower bound, which is why the test compares with "at least".
constexpr std::size_t kFilledSlabs = kManyNodes * COptionNodePool::kNodeBytes / CPageChunks::kChunkBytes;

TEST_F(COptionNodePoolTest, NodesAreDistinctAlignedWritableAndAllGoBack)
{
    std::vector<tagFunCodeOption *> nodes;
    for (int i = 0; i < kManyNodes; ++i) {
        auto *node = new tagFunCodeOption{};
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(node->szText[0], 0);
        EXPECT_EQ(node->pNext, nullptr);
        // The index up to 9999 fits an int16_t and differs for each node, while the letters below
        // repeat every 26 nodes.
        node->nValue = int16_t(i);
        std::fill(std::begin(node->szText), std::end(node->szText), char16_t(u'A' + i % 26));
        nodes.push_back(node);
    }
    EXPECT_EQ(std::set<tagFunCodeOption *>(nodes.begin(), nodes.end()).size(), nodes.size());
    EXPECT_EQ(COptionNodePool::LiveNodes(), liveBefore + kManyNodes);
    EXPECT_GE(COptionNodePool::SlabCount(), slabsBefore + kFilledSlabs);
    for (int i = 0; i < kManyNodes; ++i) { // no node overlapped another
        ASSERT_EQ(nodes[size_t(i)]->nValue, i);
        // The last character is checked because a neighbour that overlapped the end of this node
        // would have overwritten it.
        ASSERT_EQ(nodes[size_t(i)]->szText[511], char16_t(u'A' + i % 26));
    }
    // Freed in an order unlike the allocation's.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = size_t(pass); i < nodes.size(); i += 2)
            delete nodes[i];
    EXPECT_EQ(COptionNodePool::LiveNodes(), liveBefore);
    EXPECT_EQ(COptionNodePool::SlabCount(), slabsBefore);
}

TEST_F(COptionNodePoolTest, AFreedNodeIsReusedBeforeTheSlabGrows)
{
    std::vector<tagFunCodeOption *> nodes;
    for (int i = 0; i < 100; ++i)
        nodes.push_back(new tagFunCodeOption{});
    tagFunCodeOption *middle = nodes[50];
    delete middle;
    auto *again = new tagFunCodeOption{};
    // The slot freed last is handed out first, so the pool does not take fresh room while a freed
    // node is waiting.
    EXPECT_EQ(again, middle);
    EXPECT_EQ(again->nValue, 0); // value-initialised afresh, not the free list's link
    EXPECT_EQ(again->pNext, nullptr);
    // The new node takes the old one's place in the list, so that the loop below deletes each node
    // exactly once.
    nodes[50] = again;
    for (tagFunCodeOption *n : nodes)
        delete n;
    EXPECT_EQ(COptionNodePool::SlabCount(), slabsBefore);
}

TEST_F(COptionNodePoolTest, RefusesALargerNodeAndTakesNull)
{
    // One byte over the slot size must throw, as a slot would be too small for it.
    EXPECT_THROW(COptionNodePool::Allocate(COptionNodePool::kNodeBytes + 1), std::bad_alloc);
    // Freeing null must leave the live count as it was.
    COptionNodePool::Free(nullptr);
    EXPECT_EQ(COptionNodePool::LiveNodes(), liveBefore);
}

TEST_F(COptionNodePoolTest, ThreadsAllocatingAndFreeingAtOnceLeaveNoSlab)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<tagFunCodeOption *> mine;
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < 1500; ++i) {
                    mine.push_back(new tagFunCodeOption{});
                    // Each thread writes its own range of values; the highest is 3 * 10000 + 1499
                    // = 31499, which still fits an int16_t.
                    mine.back()->nValue = int16_t(t * 10000 + i);
                }
                // Checked only after all 1500 nodes of the round are filled, so a node also given
                // to another thread can show that thread's value.
                for (size_t i = 0; i < mine.size(); ++i)
                    if (mine[i]->nValue != int16_t(t * 10000 + int(i)))
                        ADD_FAILURE() << "a node was shared between threads";
                for (tagFunCodeOption *n : mine)
                    delete n;
                mine.clear();
            }
        });
    }
    // The counts are compared only once all threads have ended, since nodes in use would still be
    // counted.
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(COptionNodePool::LiveNodes(), liveBefore);
    EXPECT_EQ(COptionNodePool::SlabCount(), slabsBefore);
}

} // namespace
