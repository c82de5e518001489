// The oscilloscope's tables: their state after start-up, the resets, the
// conversion settings a record takes from a signal row and the selection key.
#include "ScopeTestSupport.h"

#include <gtest/gtest.h>

#include <bit>

#include <sys/mman.h>
#include <unistd.h>

using namespace stest;

namespace {

// The tests write straight into the global oscilloscope tables, so each one is bracketed by a
// reset: nothing a test leaves in a record or a ring reaches the next.
class OsciData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override { ResetScope(); }
    void TearDown() override { ResetScope(); }
};

TEST(OsciSelectKey, KeepsDriveBitAndRow)
{
    // The drive sits in bits 24 to 31, the bit in 16 to 23 and the row in 0 to 15: drive 2, bit 3,
    // row 12 gives 0x02000000 + 0x00030000 + 0x0C = 0x0203000C.
    struct Case {
        uint32_t drive, bit, row, key;
    } const cases[] = {
        {1, 0, 0, 0x01000000u}, {2, 3, 12, 0x0203000Cu}, {0xFF, 0xFF, 0xFFFF, 0xFFFFFFFFu}, {9, 0, 1, 0x09000001u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MakeOsciSelectKey(c.drive, c.bit, c.row), c.key) << c.drive;
        // Drive 0xFF fills the key's sign bit and must still come back as 255, not as -1.
        EXPECT_EQ(OsciSelectKeyDrive(c.key), int32_t(c.drive)) << c.key;
        EXPECT_EQ(OsciSelectKeyRow(c.key), int(c.row)) << c.key;
    }
    // A drive removed before it moves the later drives' keys down; the bit
    // and the row stay.
    EXPECT_EQ(OsciSelectKeyWithDrive(0x0305000Cu, 2), 0x0205000Cu);
    EXPECT_EQ(OsciSelectKeyWithDrive(0xFFFFFFFFu, 0), 0x00FFFFFFu);
}

TEST_F(OsciData, StartUpMarksEveryRingEmptyAndEveryRecordFree)
{
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(RingIsEmpty(i));
        const tagOsciChannel &c = g_OsciChannel[i];
        EXPECT_EQ(c.clrColor, g_OsciDefaultColor[i]);
        EXPECT_EQ(c.nPenWidth, 1);
        EXPECT_EQ(c.nRadix, 10);
        EXPECT_EQ(c.nSignalType, 3);
        EXPECT_EQ(c.nLinkKind, 3);
        EXPECT_EQ(c.nSignalIndex, 1280000);
        EXPECT_EQ(c.bInUse, 0);
        EXPECT_EQ(c.nDriveNo, 0);
        // Each record points at its own row of the sample table, so a write through either one
        // shows in the other.
        EXPECT_EQ(c.pSamples, g_OsciSample[i]);
        EXPECT_EQ(g_OsciSelect[i].nKey, 0u);
    }
    EXPECT_EQ(g_OsciChannelCount, 0);
    // The scratch row is row 20 of the same table, right behind channel 19's ring.
    EXPECT_EQ(g_pOsciScratch, g_OsciSample[20]);
    EXPECT_EQ(g_OsciDefaultColor[0], 0x0000FFu);
    // The lowest byte is red: 0x238E6B is red 0x6B, green 0x8E, blue 0x23.
    EXPECT_EQ(g_OsciDefaultColor[19], 0x238E6Bu);
    EXPECT_EQ(g_bZoomUnsaved, 1);
}

TEST_F(OsciData, ResettingOneChannelTouchesOnlyItsRecordAndRing)
{
    // Both channels get the same marks; 18 is the control that must keep them when 19 is reset.
    for (int k : {18, 19}) {
        g_OsciChannel[k].bInUse = 1;
        g_OsciChannel[k].nDriveNo = 3;
        g_OsciChannel[k].clrColor = 0x123456;
        g_OsciSample[k][5].store(77);
    }
    // Row 19 borders on the scratch row, so a reset running past its ring's end would wipe this
    // value.
    g_pOsciScratch[7].store(99);
    ResetOsciChannel(g_OsciChannel, 19);

    EXPECT_EQ(g_OsciChannel[19].bInUse, 0);
    EXPECT_EQ(g_OsciChannel[19].nDriveNo, 0);
    EXPECT_EQ(g_OsciChannel[19].clrColor, g_OsciDefaultColor[19]);
    EXPECT_TRUE(RingIsEmpty(19));
    EXPECT_EQ(g_OsciChannel[18].bInUse, 1);
    EXPECT_EQ(g_OsciChannel[18].clrColor, 0x123456u);
    EXPECT_EQ(OsciSampleAt(18, 5), 77);
    // The scratch row is never marked empty.
    EXPECT_EQ(g_pOsciScratch[7].load(), 99);
    // Put back by hand, because the channel reset leaves this row as it is.
    g_pOsciScratch[7].store(0);
}

// Pages of the row that are mapped.
int ResidentPages(int row)
{
    const long page = sysconf(_SC_PAGESIZE);
    // Rounded up, so a part page counts: 10000 bytes on 4096-byte pages make 3.
    const int pages = int((sizeof g_OsciSample[row] + page - 1) / page);
    std::vector<unsigned char> in(size_t(pages) + 1);
    auto *first = reinterpret_cast<char *>(g_OsciSample[row]);
    // mincore takes only an address on a page boundary, so the row has to start on one; otherwise
    // the call fails and the result is -1.
    if (mincore(first, size_t(pages) * size_t(page), in.data()) != 0)
        return -1;
    int n = 0;
    // Only the lowest bit of each entry tells whether the page is resident; the others are
    // reserved.
    for (int i = 0; i < pages; ++i)
        n += in[size_t(i)] & 1;
    return n;
}

// An unused ring costs no memory: a ring filled by a capture and then reset
// reads empty everywhere and holds none of its pages any more.
TEST_F(OsciData, AResetRingReadsEmptyAndGivesItsMemoryBack)
{
    // Every sample is written so that every page of the ring is really mapped. One thread does it
    // all, so relaxed order is enough.
    for (int i = 0; i < OSCI_RING_LENGTH; ++i)
        g_OsciSample[6][i].store(i & 0xFFFF, std::memory_order_relaxed);
    // Shows that the count sees a filled ring, and stops the test on -1; without it a low count
    // after the reset would prove nothing.
    ASSERT_GT(ResidentPages(6), 1000);
    ResetOsciChannel(g_OsciChannel, 6);
    // Before any read: reading maps the system's zero page, which counts here.
    EXPECT_LE(ResidentPages(6), 2);
    EXPECT_TRUE(RingIsEmpty(6));
    // Still an ordinary ring afterwards.
    g_OsciSample[6][OSCI_RING_LENGTH - 1].store(-5);
    EXPECT_EQ(OsciSampleAt(6, OSCI_RING_LENGTH - 1), -5);
    EXPECT_EQ(OsciSampleAt(6, OSCI_RING_LENGTH - 2), OSCI_EMPTY_SAMPLE);
}

TEST_F(OsciData, ChannelBuffersResetEverythingButTheScratchRow)
{
    g_OsciChannel[4].bInUse = 1;
    g_OsciSample[4][100].store(5);
    g_OsciChannelCount = 1;
    g_OsciNote[0] = u'x';
    ResetChannelBuffers();
    EXPECT_EQ(g_OsciChannel[4].bInUse, 0);
    EXPECT_EQ(OsciSampleAt(4, 100), OSCI_EMPTY_SAMPLE);
    EXPECT_EQ(g_OsciChannelCount, 0);
    EXPECT_EQ(g_OsciNote[0], u'\0');
}

// A signal row of the given conversion kind; parameters name codes of group 1.
tagSignalItem Row(int kind, std::vector<std::pair<int, float>> params, float fixed = 0.0f)
{
    tagSignalItem item {};
    item.nKind = kind;
    // 50000 does not fit a signed 16-bit field and is stored as -15536; the conversion has to read
    // the same bits as unsigned.
    item.nValue4 = int16_t(uint16_t(50000));
    if (kind == 1 || kind == 3) {
        // Kinds 1 and 3 have a fixed factor, held as the float's bit pattern in the first term's
        // integer value; the parameters are ignored.
        item.terms[0] = {0, std::bit_cast<int32_t>(fixed)};
    } else {
        item.nTerms = int32_t(params.size());
        for (size_t k = 0; k < params.size(); ++k) {
            // A code is the group in the upper half and the index in the lower: index 3 of group 1
            // is 0x00010003. A row has room for 8 terms, so pass no more.
            item.terms[k] = {1, 1 << 16 | params[k].first};
            // A factor of 0 stands for no factor: {2, 0.0f} clears the flag, {3, 0.5f} sets it.
            item.bHasFactor[k] = params[k].second != 0.0f;
            item.fFactor[k] = params[k].second;
        }
    }
    return item;
}

TEST_F(OsciData, ConversionSettingsFollowTheKindOfTheSignalRow)
{
    CMachine drive(QStringLiteral("KQ900"), QString());
    const tagMachineTables *tables = drive.m_pConfigTables;
    ASSERT_NE(tables, nullptr);
    struct {
        int kind;
        int32_t fullScale;
    } cases[] = {{1, 4096}, {2, 4096}, {3, 16384}, {4, 16384}, {5, 32767}, {6, 2896}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        tagOsciChannel rec;
        ApplySignalConversion(rec, Row(c.kind, {{2, 0.0f}, {3, 0.5f}}, 0.25f), &drive);
        EXPECT_EQ(rec.nConvKind, c.kind);
        EXPECT_EQ(rec.nFullScale, c.fullScale);
        EXPECT_EQ(rec.nNominal, 50000); // unsigned 16 bits
        if (c.kind == 1 || c.kind == 3) {
            EXPECT_FLOAT_EQ(rec.fFactor, 0.25f);
            EXPECT_EQ(rec.pParamValue[0], nullptr);
        } else {
            // The record holds the address of the drive's cached value, not a copy, so it must not
            // be used after the drive is gone.
            EXPECT_EQ(rec.pParamValue[0], &drive.m_Values[1][2]);
            EXPECT_EQ(rec.pParamValue[1], &drive.m_Values[1][3]);
            EXPECT_EQ(rec.pParamValue[2], nullptr);
            EXPECT_EQ(rec.nParamScale[1], tables->groups[1].codes[3].nScale);
            EXPECT_EQ(rec.bParamFactor[0], 0);
            EXPECT_EQ(rec.bParamFactor[1], 1);
            EXPECT_FLOAT_EQ(rec.fParamFactor[1], 0.5f);
        }
    }
}

TEST_F(OsciData, AKindOutsideOneToSixLeavesTheFactorFieldsAlone)
{
    CMachine drive(QStringLiteral("KQ900"), QString());
    for (int kind : {0, 7, -1}) {
        SCOPED_TRACE(kind);
        tagOsciChannel rec;
        // Values that no conversion here yields, so any write to these fields shows.
        rec.nConvKind = 9;
        rec.fFactor = 1.5f;
        rec.nFullScale = 11;
        rec.nNominal = 12;
        // Row still adds a parameter term for these kinds, yet no pointer may be taken from it.
        ApplySignalConversion(rec, Row(kind, {{2, 0.5f}}), &drive);
        EXPECT_EQ(rec.nConvKind, 9);
        EXPECT_FLOAT_EQ(rec.fFactor, 1.5f);
        EXPECT_EQ(rec.nFullScale, 11);
        EXPECT_EQ(rec.nNominal, 12);
        EXPECT_EQ(rec.pParamValue[0], nullptr);
    }
}

TEST_F(OsciData, ParameterCodesOutsideTheCacheLeadNowhere)
{
    CMachine drive(QStringLiteral("KQ900"), QString());
    tagSignalItem item = Row(2, {{0, 0.0f}, {0, 0.0f}});
    item.terms[0].nValue = 60 << 16 | 5;  // group 60: no such group
    item.terms[1].nValue = 2 << 16 | 150; // index 150: beyond a group
    // The count must not lead past the term array, and the bad codes must not keep the full scale
    // of kind 2 from being set.
    item.nTerms = 12;                      // more than the 8 a row holds
    tagOsciChannel rec;
    ApplySignalConversion(rec, item, &drive);
    EXPECT_EQ(rec.pParamValue[0], nullptr);
    EXPECT_EQ(rec.pParamValue[1], nullptr);
    EXPECT_EQ(rec.nFullScale, 4096);
}

TEST_F(OsciData, SelectionKeyPacksDriveBitAndRow)
{
    // Checked with plain shifts, independently of the unpacking functions: the key is 0x02050011.
    const uint32_t key = MakeOsciSelectKey(2, 5, 17);
    EXPECT_EQ(key >> 24, 2u);
    EXPECT_EQ((key >> 16) & 0xFF, 5u);
    EXPECT_EQ(key & 0xFFFF, 17u);
}

} // namespace
