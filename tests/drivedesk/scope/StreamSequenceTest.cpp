// Which datagrams of a drive's stream are stored, and where: losses,
// repeats, late packets, stray numbers, a restarted counter and a jump the
// stream confirms.
#include "COsciStreamSequence.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// dropped counts sender numbers given up as lost as well as strays refused; restarts counts how
// often the sender's counter was taken to have begun again.
struct tagSequenceCase {
    const char *name;
    std::vector<uint32_t> senders;
    // (ring packet, sender number) of every datagram stored, in order.
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    uint32_t dropped;
    uint32_t restarts;
};

// Without a restart the ring packet equals the sender number, so most cases list only the numbers.
std::vector<std::pair<uint32_t, uint32_t>> Same(std::vector<uint32_t> numbers)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t n : numbers)
        pairs.emplace_back(n, n);
    return pairs;
}

// Each datagram carries its sender number in its first sample, so a held
// one is known by its data.
tagEthernetOscilloBody Item(uint32_t sender)
{
    tagEthernetOscilloBody item{};
    item.Channel = 1;
    item.Sample[0] = uint16_t(sender);
    return item;
}

} // namespace

TEST(StreamSequence, EveryDatagramIsStoredOnceInItsPlaceOrRefused)
{
    // In "a loss" 5 follows 1, so 2, 3 and 4 count as dropped. In "a late packet" 2 is already
    // counted when 3 arrives and is refused afterwards. Two consecutive numbers far ahead are not
    // enough to move the stream, as 900 and 901 show, while 500 to 503 are stored and cost 500 - 2
    // = 498. After a restart the ring runs on: in the last case sender 0 lands on 12, so sender 5
    // lands on 12 + 5 = 17, with 3 and 4 dropped.
    const tagSequenceCase cases[] = {
        {"in order", {0, 1, 2, 3}, Same({0, 1, 2, 3}), 0, 0},
        {"a loss", {0, 1, 5, 6}, Same({0, 1, 5, 6}), 3, 0},
        {"a repeat", {0, 1, 1, 2}, Same({0, 1, 2}), 0, 0},
        {"a late packet", {0, 1, 3, 2, 4}, Same({0, 1, 3, 4}), 1, 0},
        {"a stray ahead", {0, 1, 1000, 2, 3}, Same({0, 1, 2, 3}), 1, 0},
        {"two strays in a row", {0, 1, 900, 901, 2}, Same({0, 1, 2}), 2, 0},
        {"a stray behind", {50, 51, 3, 52}, Same({50, 51, 52}), 0, 0},
        {"a restart", {38, 39, 0, 1, 2, 3}, {{38, 38}, {39, 39}, {40, 0}, {41, 1}, {42, 2}, {43, 3}}, 0, 1},
        // Late repeats, not a restart: the next number is the expected one.
        {"old numbers again, then the stream goes on", {5, 6, 7, 6, 7, 8, 9}, Same({5, 6, 7, 8, 9}), 0, 0},
        {"a jump the stream confirms", {0, 1, 500, 501, 502, 503}, Same({0, 1, 500, 501, 502, 503}), 498, 0},
        {"the counter wraps", {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}, Same({0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}), 0, 0},
        {"a restart, then a loss", {10, 11, 0, 1, 2, 5}, {{10, 10}, {11, 11}, {12, 0}, {13, 1}, {14, 2}, {17, 5}}, 2,
         1},
    };
    for (const tagSequenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        COsciStreamSequence sequence;
        std::vector<std::pair<uint32_t, uint32_t>> stored;
        for (uint32_t sender : c.senders) {
            const tagEthernetOscilloBody item = Item(sender);
            // A datagram held back is handed over during a later Accept, so the number is taken
            // from the item's data and not from the loop's sender.
            sequence.Accept(sender, &item, 1, [&](uint32_t ring, const tagEthernetOscilloBody *items, size_t n) {
                ASSERT_EQ(n, 1u);
                stored.emplace_back(ring, items[0].Sample[0]);
            });
        }
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (const auto &[ring, sender] : c.stored)
            expected.emplace_back(ring, uint16_t(sender));
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(sequence.Dropped(), c.dropped);
        EXPECT_EQ(sequence.Restarts(), c.restarts);
    }
}

TEST(StreamSequence, AResetStartsANewRunAndACopyGoesOnWhereTheOtherStood)
{
    COsciStreamSequence a, b;
    const auto none = [](uint32_t, const tagEthernetOscilloBody *, size_t) {};
    const tagEthernetOscilloBody item = Item(0);
    // 10 and 11 keep their numbers, then 0, 1 and 2 are a restart and go to 12, 13 and 14. 9 goes
    // to 12 + 9 = 21 and leaves 3 to 8 as the six dropped.
    for (uint32_t n : {10u, 11u, 0u, 1u, 2u, 9u})
        a.Accept(n, &item, 1, none);
    EXPECT_EQ(a.Restarts(), 1u);
    EXPECT_EQ(a.Dropped(), 6u);
    b.CopyFrom(a);
    uint32_t ring = 0;
    // The copy brings the restart's offset along, so sender 10 lands on 12 + 10 = 22.
    b.Accept(10, &item, 1, [&](uint32_t r, const tagEthernetOscilloBody *, size_t) { ring = r; });
    EXPECT_EQ(ring, 22u);
    EXPECT_EQ(b.Restarts(), 1u);
    a.Reset();
    EXPECT_EQ(a.Dropped(), 0u);
    EXPECT_EQ(a.Restarts(), 0u);
    // After a reset no offset is left, and the first number is its own ring packet.
    a.Accept(7, &item, 1, [&](uint32_t r, const tagEthernetOscilloBody *, size_t) { ring = r; });
    EXPECT_EQ(ring, 7u);
}
