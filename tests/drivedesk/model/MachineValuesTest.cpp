// Value texts, option, run-state, alarm and error texts, value storage and
// limits that name other codes: off line, and on line against a simulated
// drive over UDP (127.0.0.80-84, ports 6400-6409).
#include "BaseTestSupport.h"
#include "MachineTestSupport.h"

#include "ParamCode.h"
#include "ValueText.h"

#include "LanguageText.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mtest;

namespace {

// The model environment and texts are loaded once for the suite, while settings are applied again
// before each test. Members are destroyed in reverse order, so sink outlives project, and both
// outlive the CDrive objects local to a test body.
class MachineValues : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetUpModelEnvironment();
        LoadSharedTexts();
    }
    void SetUp() override { UseSettings(1000, 3, true, 1500); }
    // Puts back the hidden mode flag and the settings whatever the test did, since both are global
    // and a test may call UseSettings with values of its own.
    void TearDown() override
    {
        g_bHiddenParamMode = false;
        UseSettings(300, 2, true, 1500);
    }

    // Counts the logged function 3 requests for exactly this one register. A block read that
    // merely covers reg is left out, so wider reads do not disturb the count.
    static size_t Reads(drivesim::SimDrive &d, uint32_t reg)
    {
        const auto log = d.Log();
        return size_t(std::count_if(log.begin(), log.end(),
                                    [&](const auto &r) { return r.function == 3 && r.reg == reg && r.count == 1; }));
    }
    // Builds what a typed value gives: the result of the limit check plus the text shown now.
    // strOldValue comes from the cache at the time of the call, so m_Values has to be set up
    // beforehand.
    static tagLimitValue Limit(CMachine *m, int group, int index, const char *value)
    {
        tagLimitValue l = CheckParamValue(group, index, QString::fromLatin1(value), m->GetModelName(),
                                          m->GetVariant(), -1);
        l.strOldValue = m->FormatCodeValue(group, index);
        return l;
    }

    CSink sink;
    CTempProject project;
};

// A model with codes of every display type and scale (all in group 0).
struct ValueCase {
    int displayType;
    int scale;
    bool hex;
    // The raw 16-bit word; negative numbers are given as their two's complement bits.
    uint16_t value;
    const char *text;
};

TEST_F(MachineValues, ValueTextsByDisplayTypeAndScale)
{
    tagMachineTables *t = AddTestModel(QStringLiteral("TVAL"), {{{0}, {1}, {2}}}, {{0x100}, {0x101}});
    CDrive d(project, "V", QStringLiteral("TVAL"), QString(), 0, 1);
    // The size of the scale gives the decimals and a negative sign makes the word signed: 0x8000
    // at -100 is -32768 / 100, "-327.68", while 65535 at 1 stays unsigned. The hex switch acts
    // only on unscaled codes, so 1234 at 10 remains "123.4"; -2 is widened to 32 bits first, hence
    // "0xFFFFFFFE". Type 2 is hexadecimal without the switch and type 3 is masked.
    const ValueCase cases[] = {
        {1, 100, false, 1234, "12.34"},   {1, -10, false, uint16_t(-10), "-1.0"},
        {1, 1, true, 255, "0x00FF"},      {2, 1, false, 10, "0x000A"},
        {1, 10, true, 1234, "123.4"},     {1, 1, false, 65535, "65535"},
        {1, -1, false, uint16_t(-2), "-2"}, {1, -1, true, uint16_t(-2), "0xFFFFFFFE"},
        {0, 1, false, 3, "3"},            {3, 1, false, 3, "****"},
        {1, 1000, false, 5, "0.005"},     {1, -100, false, 0x8000, "-327.68"},
    };
    for (const ValueCase &c : cases) {
        // The drive already exists, so the edited row has to be the one it formats from; the loop
        // relies on the table being shared with the drive.
        tagFunCode &code = *t->groups[0].codes.Row(1);
        code.nDisplayType = c.displayType;
        code.nScale = int16_t(c.scale);
        d->m_bHexDisplay = c.hex;
        EXPECT_EQ(d->FormatValue(0, 1, c.value), QString::fromLatin1(c.text))
            << c.displayType << " " << c.scale << " " << c.value;
    }
    d->m_bHexDisplay = false;
    // The cached value, and by register; a register of no code gives "".
    t->groups[0].codes.Row(1)->nDisplayType = 1;
    t->groups[0].codes.Row(1)->nScale = 100;
    d->m_Values[0][1] = 4321;
    EXPECT_EQ(d->FormatCodeValue(0, 1), QStringLiteral("43.21"));
    EXPECT_EQ(d->FormatValueAt(1), QStringLiteral("43.21"));
    EXPECT_EQ(d->FormatValueAt(77), QString());
    // Status words: the row's scale; hexadecimal only by the display switch.
    t->pStatus->items.Row(0)->nScale = 10;
    t->pStatus->items.Row(1)->nScale = 1;
    d->m_StatusWords[0] = 123;
    d->m_StatusWords[1] = 26;
    EXPECT_EQ(d->FormatStatusValue(0), QStringLiteral("12.3"));
    EXPECT_EQ(d->FormatStatusValue(1), QStringLiteral("26"));
    d->m_bHexDisplay = true;
    EXPECT_EQ(d->FormatStatusValue(0), QStringLiteral("12.3"));
    EXPECT_EQ(d->FormatStatusValue(1), QStringLiteral("0x001A"));
}

TEST_F(MachineValues, TypeDependentCodeIsMaskedUntilRead)
{
    CDrive d(project, "T", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.80"));
    // P00.10 (carrier frequency) has the model-dependent default.
    EXPECT_EQ(d->m_Values[0][10].load(), -1);
    // For this code -1 in the cache means that no value has been read yet, so it is masked instead
    // of being shown as a number. Once 80 is stored, one decimal gives "8.0".
    EXPECT_EQ(d->FormatCodeValue(0, 10), QStringLiteral("****"));
    d->m_Values[0][10] = 80;
    EXPECT_EQ(d->FormatCodeValue(0, 10), QStringLiteral("8.0"));
    // The password code P07.00 (display type 3) never shows its value.
    d->m_Values[7][0] = 1234;
    EXPECT_EQ(d->FormatCodeValue(7, 0), QStringLiteral("****"));
}

TEST_F(MachineValues, OptionRunStateAlarmAndErrorTexts)
{
    CDrive d(project, "O", QStringLiteral("KQ900"), QString(), 0, 1);
    const int reg = d->GetCodeAddress(0, 1); // P00.01 command source
    EXPECT_EQ(d->GetOptionText(reg, 1), QStringLiteral("1:Terminals"));
    // A negative value falls back to the first option, whereas a value the list lacks gives the
    // unknown text.
    EXPECT_EQ(d->GetOptionText(reg, -3), QStringLiteral("0:Keypad"));
    EXPECT_EQ(d->GetOptionText(reg, 9), g_UnknownText);
    EXPECT_EQ(d->GetOptionText(0x7777, 0), g_UnknownText);

    // KQ900: scheme 1, exception family 1.
    d->m_StatusWords[0] = 0;
    EXPECT_EQ(d->GetRunStateText(), g_UnknownText);
    // Words 1 to 5 map to str9 to str13 (8 + w); 0 and 6, just outside that range, must give the
    // unknown text.
    for (int w = 1; w <= 5; ++w) {
        d->m_StatusWords[0] = int16_t(w);
        EXPECT_EQ(d->GetRunStateText(), GetLangText(QStringLiteral("IDS_CMachine_str%1").arg(8 + w)));
    }
    d->m_StatusWords[0] = 6;
    EXPECT_EQ(d->GetRunStateText(), g_UnknownText);
    // Codes 100 to 102 have texts of their own outside the two exception tables; 100 is also the
    // code reported when a read times out.
    EXPECT_EQ(d->GetCommErrorText(100), Lang("IDS_CMachine_str24"));
    EXPECT_EQ(d->GetCommErrorText(101), Lang("IDS_CMachine_str25"));
    EXPECT_EQ(d->GetCommErrorText(102), Lang("IDS_CMachine_str26"));
    EXPECT_EQ(d->GetCommErrorText(2), g_CommErrorTexts1[2]);
    // Without this, the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(g_CommErrorTexts1[2].isEmpty());
    EXPECT_EQ(d->GetCommErrorText(18), g_CommErrorTexts2[18]);
    EXPECT_EQ(d->GetCommErrorText(10), g_UnknownText);
    EXPECT_EQ(d->GetCommErrorText(0), g_UnknownText);

    // Alarm texts by position; the entry by code.
    const tagAlarmTable *alarms = d->m_pConfigTables->pAlarm;
    ASSERT_NE(alarms, nullptr);
    // Two entries are needed because items[1] is used below.
    ASSERT_GT(alarms->count, 1);
    EXPECT_EQ(d->GetAlarmText(0), Lang("IDS_CMachine_str22"));
    EXPECT_EQ(d->GetAlarmText(-5), Lang("IDS_CMachine_str22"));
    // Positions count from 1, so position 1 is items[0] and count + 1 is the first one past the
    // end. Zero and negative positions share one text.
    EXPECT_EQ(d->GetAlarmText(1), FieldText(alarms->items[0].szText2));
    EXPECT_EQ(d->GetAlarmText(alarms->count + 1), g_UnknownText);
    // The result points into the table itself, which is why addresses are compared here.
    EXPECT_EQ(d->FindAlarmEntry(alarms->items[1].nCode), &alarms->items[1]);
    EXPECT_EQ(d->FindAlarmEntry(-12345), nullptr);

    // Scheme 2 (the rectifier): word 5 shares the text of scheme 1.
    CDrive r(project, "R", QStringLiteral("KQ900RECTIFIER"), QString(), 0, 2);
    r->m_StatusWords[0] = 1;
    // Here words 1 and 4 give str14 and str17, an offset of 13 where scheme 1 has 8.
    EXPECT_EQ(r->GetRunStateText(), Lang("IDS_CMachine_str14"));
    r->m_StatusWords[0] = 4;
    EXPECT_EQ(r->GetRunStateText(), Lang("IDS_CMachine_str17"));
    r->m_StatusWords[0] = 5;
    EXPECT_EQ(r->GetRunStateText(), Lang("IDS_CMachine_str13"));

    // KQ6600: the unit run words choose the variant texts; family 2.
    CDrive k(project, "K", QStringLiteral("KQ6600"), QString(), 0, 3);
    k->m_StatusWords[0] = 2;
    EXPECT_EQ(k->GetRunStateText(), Lang("IDS_CMachine_str10"));
    k->m_UnitRunWords[1] = 1;
    // Word 2 alone gives str10. A set unit word adds its suffix, and when both are set the first
    // unit wins, as the next check shows.
    EXPECT_EQ(k->GetRunStateText(), Lang("IDS_CMachine_str10_2"));
    k->m_UnitRunWords[0] = 1;
    EXPECT_EQ(k->GetRunStateText(), Lang("IDS_CMachine_str10_1"));
    EXPECT_EQ(k->GetCommErrorText(12), g_CommErrorTexts2[12]);
    EXPECT_EQ(k->GetCommErrorText(20), g_UnknownText);
}

TEST(ValueText, IndexPrefix)
{
    // The digits must run from the very first character up to a colon, either ASCII or full-width
    // (U+FF1A). Anything else gives -1, not 0, because 0 is a valid index.
    EXPECT_EQ(ParseIndexPrefix(u"12:Name"), 12);
    EXPECT_EQ(ParseIndexPrefix(u"12\uFF1AName"), 12);
    EXPECT_EQ(ParseIndexPrefix(u"0:Keypad"), 0);
    EXPECT_EQ(ParseIndexPrefix(u":Name"), -1);
    EXPECT_EQ(ParseIndexPrefix(u"\uFF1AName"), -1);
    EXPECT_EQ(ParseIndexPrefix(u"12a:Name"), -1);
    EXPECT_EQ(ParseIndexPrefix(u"12"), -1);
    EXPECT_EQ(ParseIndexPrefix(u""), -1);
    EXPECT_EQ(ParseIndexPrefix(u" 1:x"), -1);
}

TEST(ValueText, TypedValuesRoundToTheNearestInteger)
{
    // Halves round away from zero, and the sign of the scale is ignored: "0.125" at -100 is 12.5,
    // so 13. "1.005" must give 101 although 1.005 * 100 in binary floating point falls just below
    // 100.5, so a plain multiply and round would fail. Text that is no number gives 0, and too
    // large a number stops at the int maximum.
    struct {
        const char *text;
        int scale;
        int word;
    } cases[] = {
        {"0.29", 100, 29}, {"1.13", 100, 113}, {"1.005", 100, 101}, {"-1.005", 100, -101},
        {"0.125", -100, 13}, {"-0.125", -100, -13}, {"2.5", 1, 3}, {"-2.5", 1, -3},
        {"2.4999", 1, 2},  {"600.00", 100, 60000}, {"abc", 10, 0}, {"1e3", 10, 10000},
        {"99999999999", 1, 2147483647}, {"-0.04", 10, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScaleValueText(QString::fromLatin1(c.text), c.scale), c.word) << c.text << " " << c.scale;
    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ(TextToInt(u"  -42x"), -42);
    EXPECT_EQ(TextToInt(u"x"), 0);
}

TEST_F(MachineValues, FactoryDefaultsRoundLikeTypedValues)
{
    AddTestModel(QStringLiteral("TDEF"),
                 {{{0, 0, "0.29", 100}, {1, 0, "1.13", 100}, {2, 0, "0.5", 1}, {3, 0, "-1.25", -10}, {4, 0, "65535", 1}}},
                 {});
    CDrive d(project, "D", QStringLiteral("TDEF"), QString(), 0, 1);
    EXPECT_EQ(d->m_Values[0][0].load(), 29);
    EXPECT_EQ(d->m_Values[0][1].load(), 113);
    EXPECT_EQ(d->m_Values[0][2].load(), 1);
    // -1.25 at scale -10 is -12.5, which rounds away from zero to -13.
    EXPECT_EQ(d->m_Values[0][3].load(), -13);
    // 65535 does not fit the signed cache; the same 16 bits read back as -1.
    EXPECT_EQ(d->m_Values[0][4].load(), -1);
}

TEST_F(MachineValues, LimitNamingAnotherCodeOffLineDecidesFromTheCache)
{
    CViewsRecorder views;
    CDrive d(project, "L", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.81"));
    // Zero means connected, so this makes sure the decision below cannot come from the drive.
    ASSERT_NE(d->m_nLinkState.load(), 0);
    // P00.06's maximum is P00.03 (50.00 by default).
    tagLimitValue l = Limit(d.get(), 0, 6, "45.00");
    // The test depends on the limit being another code; with a fixed limit the path under test
    // would not be taken.
    ASSERT_TRUE(l.bCodeLimit);
    d->WriteCheckedValue(l);
    ASSERT_TRUE(WaitUntil([&] { return views.Edits().size() == 1; }));
    EXPECT_EQ(views.Edits()[0].value, QStringLiteral("45.00"));
    EXPECT_EQ(views.Edits()[0].group, 0);
    EXPECT_EQ(views.Edits()[0].index, 6);
    // m_LimitValues holds edits still waiting for their limit, and an entry left behind would show
    // that the edit was never finished. It is read under the drive's lock.
    EXPECT_TRUE(d->WithLock([&] { return d->m_LimitValues.empty(); }));

    // With P00.03 at 40.00 the value is refused: the cache stays and the
    // status bar hears of it.
    d->m_Values[0][3] = 4000;
    const int16_t before = d->m_Values[0][6];
    d->WriteCheckedValue(Limit(d.get(), 0, 6, "45.00"));
    // Waiting for the rejection first means the two checks after it look at the state once the
    // decision has been made.
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeValueRejectedStatus(0, 6), d.get()));
    EXPECT_EQ(d->m_Values[0][6].load(), before);
    EXPECT_EQ(views.Edits().size(), 1u);

    // The same number again stores the cached value (the view shows it).
    sink.Clear();
    tagLimitValue same = Limit(d.get(), 0, 6, "50");
    // "50" and "50.00" differ as texts but are equal as numbers. The old text is set by hand
    // because the helper took it from the cache.
    same.strOldValue = QStringLiteral("50.00");
    d->WriteCheckedValue(same);
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_PARAM_VALUE, MakeParamValueLParam(0, 6, 1), d.get()));
    EXPECT_TRUE(d->WithLock([&] { return d->m_LimitValues.empty(); }));
}

TEST_F(MachineValues, LimitNamingAnotherCodeOnLineReadsItOnce)
{
    auto server = Server("127.0.0.82", 6400, "KQ900");
    CViewsRecorder views;
    CDrive d(project, "N", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.82"));
    ASSERT_TRUE(d->ConnectUdp(6400, 6401));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    auto &sim = server->Drive();
    const uint32_t p0003 = uint32_t(d->GetCodeAddress(0, 3));
    // 5000 is 50.00, so 45.00 passes; judged by the cached 10.00 it would be refused.
    sim.Registers().Set(p0003, 5000);
    d->m_Values[0][3] = 1000; // the drive's own value decides, not the cache
    d->WriteCheckedValue(Limit(d.get(), 0, 6, "45.00"));
    ASSERT_TRUE(WaitUntil([&] { return views.Edits().size() == 1; }));
    EXPECT_EQ(views.Edits()[0].value, QStringLiteral("45.00"));
    EXPECT_EQ(Reads(sim, p0003), 1u);
    // The limit reply decided the edit and was not stored in the cache.
    EXPECT_EQ(d->m_Values[0][3].load(), 1000);

    // A refused limit read gives the edit up: the shown value is put back,
    // the status bar hears of it, and the code can be edited again.
    sim.Registers().SetReadHook([p0003](uint32_t r, uint16_t &) -> uint8_t { return r == p0003 ? 4 : 0; });
    sink.Clear();
    d->WriteCheckedValue(Limit(d.get(), 0, 6, "44.00"));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeTaskFailedStatus(p0003, 4), d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_PARAM_VALUE, MakeParamValueLParam(0, 6, 1), d.get()));
    EXPECT_TRUE(WaitUntil([&] { return d->WithLock([&] { return d->m_LimitValues.empty(); }); }));
    // With the hook gone, the same edit has to succeed, which shows that the failed read left
    // nothing behind to block this code.
    sim.Registers().SetReadHook(nullptr);
    d->WriteCheckedValue(Limit(d.get(), 0, 6, "44.00"));
    ASSERT_TRUE(WaitUntil([&] { return views.Edits().size() == 2; }));
    EXPECT_EQ(views.Edits()[1].value, QStringLiteral("44.00"));
}

TEST_F(MachineValues, LimitReadTimingOutIsDropped)
{
    UseSettings(200, 1, true, 60000);
    auto server = Server("127.0.0.83", 6402, "KQ900");
    CViewsRecorder views;
    CDrive d(project, "S", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.83"));
    ASSERT_TRUE(d->ConnectUdp(6402, 6403));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    const uint32_t p0003 = uint32_t(d->GetCodeAddress(0, 3));
    // The silence starts only after the link is up, so that it hits the limit read and not the
    // connecting.
    server->Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 3});
    d->WriteCheckedValue(Limit(d.get(), 0, 6, "45.00"));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeTaskFailedStatus(p0003, 100), d.get()));
    EXPECT_TRUE(WaitUntil([&] { return d->WithLock([&] { return d->m_LimitValues.empty(); }); }));
    // Without a known limit the value must not be written, so no edit is reported.
    EXPECT_TRUE(views.Edits().empty());
}

TEST_F(MachineValues, EachRefusedWriteRestoresItsOwnCode)
{
    auto server = Server("127.0.0.84", 6404, "KQ900");
    CDrive d(project, "W", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.84"));
    ASSERT_TRUE(d->ConnectUdp(6404, 6405));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    auto &sim = server->Drive();
    const int regA = d->GetCodeAddress(0, 7), regB = d->GetCodeAddress(0, 8);
    // Taken before StoreValue overwrites the cache, as these are the values a refusal has to bring
    // back.
    const int16_t oldA = d->m_Values[0][7], oldB = d->m_Values[0][8];
    // Two writes under way; the refusal of the first must undo the first
    // code, not the code stored last.
    sim.Registers().SetWriteHook([regA](uint32_t r, uint16_t) -> uint8_t { return r == uint32_t(regA) ? 3 : 0; });
    // StoreValue changes the cache before the drive has answered, so each write needs its own old
    // value for the undo.
    d->StoreValue(0, 7, 111);
    ASSERT_TRUE(d->WriteValue(regA, 111));
    d->StoreValue(0, 8, 222);
    ASSERT_TRUE(d->WriteValue(regB, 222));
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeTaskFailedStatus(uint32_t(regA), 3), d.get()));
    EXPECT_TRUE(WaitUntil([&] { return d->m_Values[0][7] == oldA; }));
    // The project's stored value must be undone along with the cache; it is kept as an unsigned
    // word.
    EXPECT_EQ(d.folder.GetConfig(0, 7), uint16_t(oldA));
    EXPECT_TRUE(WaitUntil([&] { return sim.Registers().Get(uint32_t(regB)) == 222; }));
    EXPECT_TRUE(WaitUntil([&] { return d->m_Values[0][8] == 222; }));
    // Shows that 222 in the cache comes from the write and was not there before.
    EXPECT_NE(oldB, 222);
    // Starts as true so that the wait ends only when the drive itself reports that no write is
    // pending.
    bool pending = true;
    EXPECT_TRUE(WaitUntil([&] {
        d->GetPendingWrite(nullptr, nullptr, nullptr, &pending);
        return !pending;
    }));
}

} // namespace
