/*
 * Checks the helpers that pack two or three numbers into one integer and take them apart again.
 * The tables give the packed word as a literal, so a wrong shift shows even when packing and
 * unpacking agree with each other. Further checks use negative words or values wider than their
 * field, where sign extension and masking decide the result.
 */
#include <gtest/gtest.h>

#include "PackedCodes.h"

#include <cstdint>

namespace {

TEST(PackedCodesTest, CodeWordKeepsGroupAndIndex)
{
    // The group fills the upper 16 bits and the index the lower: 49 is 0x31 and 99 is 0x63, giving
    // 0x00310063. 0x7FFF is the largest group that keeps the word non-negative.
    struct Case {
        int group, index, word;
    } const cases[] = {
        {0, 0, 0x00000000},      {0, 99, 0x00000063},     {7, 0, 0x00070000},
        {49, 99, 0x00310063},    {0, 0xFF, 0x000000FF},   {0, 0xFFFF, 0x0000FFFF},
        {0x7FFF, 0xFFFF, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CodeWord(c.group, c.index), c.word) << c.group << "." << c.index;
        EXPECT_EQ(CodeWordGroup(c.word), c.group) << c.word;
        EXPECT_EQ(CodeWordIndex(c.word), c.index) << c.word;
    }
}

TEST(PackedCodesTest, NoCodeStaysNegative)
{
    // Callers test the word for -1 before unpacking; a word with the top bit
    // set must not turn into a valid group.
    EXPECT_LT(CodeWordGroup(-1), 0);
    EXPECT_EQ(CodeWordIndex(-1), 0xFFFF);
    // The upper half is read as a signed number, so 0x8000 comes back as -0x8000, while the index
    // is masked and stays 5.
    EXPECT_EQ(CodeWordGroup(int(0x80000005u)), -0x8000);
    EXPECT_EQ(CodeWordIndex(int(0x80000005u)), 5);
}

TEST(PackedCodesTest, TableCodeIsOneByteEach)
{
    struct Case {
        int group, index, code;
    } const cases[] = {
        {0, 0, 0x0000}, {7, 0, 0x0700}, {0, 0xFF, 0x00FF}, {49, 99, 0x3163}, {0xFF, 0xFF, 0xFFFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TableCode(c.group, c.index), c.code) << c.group << "." << c.index;
        EXPECT_EQ(TableCodeGroup(c.code), c.group) << c.code;
        EXPECT_EQ(TableCodeIndex(c.code), c.index) << c.code;
    }
    // Bits above the two bytes belong to neither field.
    EXPECT_EQ(TableCodeGroup(0x12345), 0x23);
    EXPECT_EQ(TableCodeIndex(0x12345), 0x45);
}

TEST(PackedCodesTest, CodeAndLowPutsTheCodeInTheHighHalf)
{
    // The group takes the top byte, the index the next and the low value the last 16 bits: 12, 5
    // and 3 give 0x0C050003.
    struct Case {
        uint32_t group, index, low, word;
    } const cases[] = {
        {0, 0, 0, 0x00000000u},        {12, 5, 3, 0x0C050003u},       {0, 0xFF, 1, 0x00FF0001u},
        {49, 99, 0xFFFF, 0x3163FFFFu}, {0xFF, 0xFF, 0xFFFF, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CodeAndLow(c.group, c.index, c.low), c.word) << c.group << "." << c.index;
        EXPECT_EQ(CodeAndLowGroup(c.word), int(c.group)) << c.word;
        EXPECT_EQ(CodeAndLowIndex(c.word), int(c.index)) << c.word;
        EXPECT_EQ(CodeAndLowValue(c.word), int(c.low)) << c.word;
    }
    // A field too wide for its place never spills into the next one.
    EXPECT_EQ(CodeAndLow(0x1FF, 0x1FF, 0x1FFFF), 0xFFFFFFFFu);
    // Unmasked, the index 0x100 would add 1 to the group and the low value 0x10000 would add 1 to
    // the index.
    EXPECT_EQ(CodeAndLow(0, 0x100, 0x10000), 0u);
}

TEST(PackedCodesTest, PollBlockKeepsStartAndCount)
{
    struct Case {
        int start, count;
        uint32_t block;
    } const cases[] = {
        {0, 0, 0x00000000u},     {0, 40, 0x00000028u},     {0x0100, 16, 0x01000010u},
        {0x7FFF, 101, 0x7FFF0065u}, {0xFFFF, 0xFFFF, 0xFFFFFFFFu}, {0xF000, 1, 0xF0000001u},
    };
    for (const Case &c : cases) {
        // The block is signed and turns negative from start 0x8000 on, so it is compared as
        // unsigned. Unlike the group of a code word, the start must come back without a sign:
        // 0xF000 stays 0xF000.
        const int32_t block = PollBlock(c.start, c.count);
        EXPECT_EQ(uint32_t(block), c.block) << c.start << "+" << c.count;
        EXPECT_EQ(PollBlockStart(block), c.start) << c.block;
        EXPECT_EQ(PollBlockCount(block), c.count) << c.block;
    }
}

TEST(PackedCodesTest, RegisterSpanPutsTheCountFirst)
{
    // The halves are the other way round than in a poll block: 4 registers from 0x2100 give
    // 0x00042100.
    struct Case {
        uint32_t count, first, span;
    } const cases[] = {
        {0, 0, 0x00000000u}, {4, 0x2100, 0x00042100u}, {1, 0xFFFF, 0x0001FFFFu}, {0xFFFF, 0, 0xFFFF0000u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RegisterSpan(c.count, c.first), c.span) << c.count << "@" << c.first;
        EXPECT_EQ(RegisterSpanCount(c.span), int(c.count)) << c.span;
        EXPECT_EQ(RegisterSpanFirst(c.span), int(c.first)) << c.span;
    }
    // Each value keeps its low 16 bits, leaving 1 and 2.
    EXPECT_EQ(RegisterSpan(0x10001, 0x10002), 0x00010002u);
}

TEST(PackedCodesTest, RegisterResultKeepsTheResultByte)
{
    // The register fills the upper half and the result the lowest byte, with bits 8 to 15 zero:
    // 0x3000 and 100 give 0x30000064.
    struct Case {
        uint32_t reg, result, word;
    } const cases[] = {
        {0, 0, 0x00000000u}, {0x3000, 100, 0x30000064u}, {0xF000, 102, 0xF0000066u}, {0xFFFF, 0xFF, 0xFFFF00FFu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RegisterResult(c.reg, c.result), c.word) << c.reg;
        EXPECT_EQ(RegisterResultRegister(c.word), c.reg) << c.word;
        EXPECT_EQ(RegisterResultCode(c.word), c.result) << c.word;
    }
    // Only the result's low byte travels.
    EXPECT_EQ(RegisterResult(1, 0x1FF), 0x000100FFu);
}

} // namespace
