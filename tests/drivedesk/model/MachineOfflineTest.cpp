// The drive object without a link: factory defaults, the data-folder sync,
// the address look-ups, the link state and its messages.
#include "MachineTestSupport.h"

#include "LanguageText.h"

#include <gtest/gtest.h>

using namespace mtest;

namespace {

// Checks CMachine while no link is up. Each test builds a machine directly, or through CDrive on a
// data folder of a temporary project, then calls its methods and compares fields, folder contents
// and posted messages. Tests that need special tables register a synthetic model first, because
// the machine looks its tables up by model name. Messages reach the sink asynchronously, so an
// expected one is waited for and a missing one is checked only after a pause. Sink and project are
// new for each test, but models, port paths, settings and the hidden-parameter mode are shared by
// the process.
class MachineOffline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    CSink sink;
    CTempProject project;
};

TEST_F(MachineOffline, DefaultsFollowTheRoundingRule)
{
    // The type-dependent text comes from the language table, so its row is built at run time. The
    // byte array must outlive the cases, which keep only a pointer into it.
    const QString typeDependent = GetLangText(QStringLiteral("IDS_TYPE_MACHINE"));
    const QByteArray td = typeDependent.toUtf8();
    struct Case {
        const char *def;
        int scale;
        // The stored value is the default times the scale, cut to 16 bits: 12.5 * 10 = 125, while
        // 655.35 * 100 = 65535 has the bit pattern of -1. A type-dependent default gives -1 too.
        int16_t expected;
    } cases[] = {
        {"1.5", 10, 15},    {"-0.5", -10, -5},  {"2", 1, 2},        {"12.5", 10, 125},
        {"0.07", 100, 7},   {"-1.5", -10, -15}, {"655.35", 100, -1}, {td.constData(), 10, -1},
    };
    std::vector<TestCode> codes;
    // Codes are added in case order, so index i of group 0 belongs to cases[i].
    for (const Case &c : cases)
        codes.push_back({int(0x100 + codes.size()), 0, c.def, c.scale});
    AddTestModel(QStringLiteral("TDEFAULT"), {codes}, {{0x3000}});
    CMachine m(QStringLiteral("TDEFAULT"), QString());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(m.m_Values[0][i].load(), cases[i].expected) << cases[i].def;
    // The entry just past the last code has no default and stays 0.
    EXPECT_EQ(m.m_Values[0][std::size(cases)].load(), 0);
    EXPECT_EQ(m.m_nLinkState.load(), -1);
    EXPECT_EQ(m.m_nThreadCount.load(), 2);
}

TEST_F(MachineOffline, UnknownModelHasNoTablesAndNoThreads)
{
    // An unknown model still gives a usable object: look-ups answer -1 instead of reading the
    // absent tables.
    CMachine m(QStringLiteral("NOSUCHMODEL"), QString());
    EXPECT_EQ(m.m_pConfigTables, nullptr);
    EXPECT_EQ(m.m_nThreadCount.load(), 0);
    EXPECT_EQ(m.FindCodeByAddress(0), -1);
}

TEST_F(MachineOffline, SyncDataFileFillsResetsAndReloads)
{
    // A new folder gets the defaults and the type text "KQ6600_".
    {
        // The scopes all use folder D1 and build on each other, so their order matters. Each drive
        // is gone before the next one opens the folder.
        CDrive d(project, "D1", QStringLiteral("KQ6600"), QString(), 0, 1);
        EXPECT_EQ(d.folder.GetConfigType(), "KQ6600_");
        // 7 characters of type text, 1 more, and 50 * 200 = 10000 make 10008.
        EXPECT_EQ(d.folder.GetConfigSize(), int(std::string("KQ6600_").size() + 1 + 50 * 200));
        // Values are signed in the machine and unsigned in the folder, hence the cast in the
        // comparison.
        const int16_t def = d->m_Values[0][1];
        EXPECT_EQ(d.folder.GetConfig(0, 1), uint16_t(def));
        d->StoreValue(0, 1, 2);
    }
    // Opening it again loads the stored values back.
    {
        CDrive d(project, "D1", QStringLiteral("KQ6600"), QString(), 0, 1);
        EXPECT_EQ(d->m_Values[0][1].load(), 2);
    }
    // A folder typed for another model is overwritten with this model's defaults.
    {
        CDrive d(project, "D1", QStringLiteral("KQ900"), QString(), 0, 1);
        EXPECT_EQ(d.folder.GetConfigType(), "KQ900_");
        // This machine has no folder, so it holds the plain defaults. The 2 stored earlier for
        // code 1 of group 0 must not survive the change of model.
        CMachine fresh(QStringLiteral("KQ900"), QString());
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
            for (int i = 0; i < FUNCODE_GROUP_SIZE; ++i)
                ASSERT_EQ(d->m_Values[g][i].load(), fresh.m_Values[g][i].load()) << g << "." << i;
        EXPECT_EQ(d.folder.GetConfig(0, 1), uint16_t(fresh.m_Values[0][1].load()));
    }
    // A variant is another configuration type.
    {
        // The type text is model, underscore, variant; with an empty variant the underscore
        // remains, as in KQ900_ above.
        CDrive d(project, "D1", QStringLiteral("KQ900"), QStringLiteral("V1.10"), 0, 1);
        EXPECT_EQ(d.folder.GetConfigType(), "KQ900_V1.10");
    }
}

TEST_F(MachineOffline, StoreValuePostsAndRemembersThePendingWrite)
{
    CDrive d(project, "D2", QStringLiteral("KQ900"), QString(), 0, 1);
    // Taken before the store, which overwrites it; the pending-write record must give back this
    // old value.
    const int16_t before = d->m_Values[1][5];
    d->StoreValue(1, 5, 321);
    int g, i;
    int16_t old;
    bool pending;
    d->GetPendingWrite(&g, &i, &old, &pending);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(old, before);
    EXPECT_FALSE(pending); // only a queued write sets it
    EXPECT_EQ(d.folder.GetConfig(1, 5), 321);
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_PARAM_VALUE, MakeParamValueLParam(1, 5, 1), d.get()));
}

TEST_F(MachineOffline, LookUpsFollowTheLinkKindAndThePositionRules)
{
    CDrive serial(project, "S", QStringLiteral("KQ6600"), QString(), 0, 1);
    // KQ6600: code registers are group * 100 + index; fault position 800.
    EXPECT_EQ(serial->GetCodeAddress(7, 10), 710);
    // A found code is packed as group << 16 | index, so group 7, index 10 comes back as 0x7000A.
    EXPECT_EQ(serial->FindCodeByAddress(710), 7 << 16 | 10);
    EXPECT_EQ(serial->GetFaultCodeAddress(), 800);
    EXPECT_EQ(serial->GetFaultRecordAddress(), 804);
    // For this model the position is decimal: 1203 is group 12, index 3.
    serial->m_nFaultCodePos = 1203;
    EXPECT_EQ(serial->GetFaultCodeAddress(), serial->GetCodeAddress(12, 3));
    EXPECT_EQ(serial->GetIdentRegister(), 0x2103);
    // Group 0 has no code at index 99, and -1 says so; 0 could not, being a valid register.
    EXPECT_EQ(serial->GetCodeAddress(0, 99), -1);

    CDrive eth(project, "E", QStringLiteral("LZR195"), QString(), 1, 1);
    EXPECT_EQ(eth->GetIdentRegister(), 0x1002);
    // Other models: group << 8 | index.
    eth->m_nFaultCodePos = 0x0C03;
    EXPECT_EQ(eth->GetFaultCodeAddress(), eth->GetCodeAddress(12, 3));
    EXPECT_EQ(eth->GetFaultRecordAddress(), 0x0701);
    EXPECT_EQ(eth->GetStatusAddress(0), 0x3000);

    // The hidden group is looked up on every call, so switching the mode takes effect on an
    // existing drive. The mode is global and must be switched off again for the tests that follow.
    EXPECT_EQ(eth->GetHiddenGroup(), 15);
    SetHiddenParamMode(true);
    EXPECT_EQ(eth->GetHiddenGroup(), -1);
    SetHiddenParamMode(false);

    // Link kind 3 is neither serial (0) nor Ethernet (1), so look-ups in both directions give -1.
    CDrive none(project, "N", QStringLiteral("KQ900"), QString(), 3, 1);
    EXPECT_EQ(none->FindCodeByAddress(0x0100), -1);
    EXPECT_EQ(none->GetCodeAddress(1, 0), -1);
}

TEST_F(MachineOffline, FindCodeByAddressGivesTheFirstCodeOfARegisterOfTheTablesItHasNow)
{
    // Registers 0x100 and 0x101 each occur twice. The search goes by group, then index, so 0x101
    // gives index 1 of group 0 and not index 0 of group 1.
    tagMachineTables *tables = AddTestModel(QStringLiteral("TREGS"), {{{0x100}, {0x101}, {0x100}}, {{0x101}, {0x200}}},
                                            {{0x3000}});
    CDrive d(project, "R", QStringLiteral("TREGS"), QString(), 0, 1);
    const struct {
        int reg, code;
    } before[] = {{0x100, 0}, {0x101, 1}, {0x200, 1 << 16 | 1}, {0x300, -1}};
    for (const auto &c : before)
        EXPECT_EQ(d->FindCodeByAddress(c.reg), c.code) << c.reg;
    // A code whose register changed in place: its old register falls to the
    // next code that has it, and its new one is found.
    tables->groups[0].codes.Row(0)->nComRegister = 0x300;
    // Both registers were looked up or absent before the change, so an index kept from then would
    // still answer 0 for 0x100.
    EXPECT_EQ(d->FindCodeByAddress(0x100), 2);
    EXPECT_EQ(d->FindCodeByAddress(0x300), 0);
    // Other tables: their codes.
    tagMachineTables *other = AddTestModel(QStringLiteral("TREGS2"), {{{0x200}}}, {{0x3000}});
    d->m_pConfigTables = other;
    EXPECT_EQ(d->FindCodeByAddress(0x200), 0);
    EXPECT_EQ(d->FindCodeByAddress(0x101), -1);
    d->m_pConfigTables = tables;
}

TEST_F(MachineOffline, FindStatusRowCountsTheRun)
{
    CDrive d(project, "F", QStringLiteral("KQ900"), QString(), 0, 1);
    int row = 0, count = 0;
    d->FindStatusRow(0x3000, &row, &count);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(count, 10); // units digit 1 on rows 0 to 9
    d->FindStatusRow(0x300A, &row, &count);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(count, 6);
    // An unknown register gives row 9999 and count 0. Both outputs are written, so the 10 and 6 of
    // the previous call do not linger.
    d->FindStatusRow(0x1234, &row, &count);
    EXPECT_EQ(row, 9999);
    EXPECT_EQ(count, 0);
}

TEST_F(MachineOffline, SetLinkStatePostsOnlyOnAChange)
{
    CDrive d(project, "L", QStringLiteral("KQ900"), QString(), 0, 1);
    d->SetLinkState(2);
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 2, d.get()));
    EXPECT_TRUE(d->GetLinkStateText().startsWith(QStringLiteral("Off line ")));
    d->SetLinkState(0);
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_ONLINE, d.get()));
    const QString text = d->GetLinkStateText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("On line ")));
    const size_t before = sink.Count(WM_MACHINE_LINK_STATE, d.get());
    d->SetLinkState(0);
    // The condition is never true, which makes this a plain 100 ms pause in which a wrong message
    // could still arrive.
    WaitUntil([] { return false; }, 100ms);
    EXPECT_EQ(sink.Count(WM_MACHINE_LINK_STATE, d.get()), before);
    // The whole text is compared, not just its start: repeating a state must leave the text as the
    // change made it.
    EXPECT_EQ(d->GetLinkStateText(), text);
}

TEST_F(MachineOffline, ConnectFailureAndDisconnectWithoutLink)
{
    // A port that is no serial device, and without RETRY-CONNECT one whose
    // device is missing: no link, state 1 and the open-failed status.
    const struct {
        const char *path;
        // With retry on, a missing device would leave the drive waiting on a link, so that path is
        // tried with retry off. /dev/null exists but is no serial device and is refused even with
        // retry on.
        bool retryConnect;
    } refusals[] = {{"/dev/null", true}, {"/nonexistent/ddmachine-tty", false}};
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        UseSettings(300, 2, refusal.retryConnect, 1500);
        sink.Clear();
        CDrive d(project, "C", QStringLiteral("KQ900"), QString(), 0, 1);
        SetComPortPath(6, refusal.path);
        EXPECT_FALSE(d->ConnectSerial(SerialCom(6)));
        EXPECT_EQ(d->m_nLinkState.load(), 1);
        EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_OPEN_FAILED, d.get()));
        EXPECT_EQ(g_CommuAction.GetMachine(d.get()), nullptr);
        // Drops the open-failed status, so that the count below sees only what Disconnect posts.
        sink.Clear();
        d->Disconnect();
        WaitUntil([] { return false; }, 100ms);
        EXPECT_EQ(sink.Count(WM_MACHINE_COMMU_STATUS, d.get()), 0u);
        EXPECT_FALSE(d->AddReadTask(1, 0x100, 0));
        // A read of 0 registers has nothing to queue and succeeds even without a link, while a
        // read of 1 is refused.
        EXPECT_TRUE(d->AddReadTask(0, 0x100, 0));
        EXPECT_FALSE(d->WriteValue(0x100, 1));
        EXPECT_FALSE(d->ReadGroup(1, 0));
        EXPECT_FALSE(d->ReadAllCodes());
    }
    // Port path and settings outlive the test, so both are set back.
    SetComPortPath(6, "");
    UseSettings(300, 2, true, 1500);
}

// The link lock comes before the data lock: a connect or disconnect while
// the data lock is held is the order a callback thread would deadlock on.
TEST_F(MachineOffline, TheLinkLockUnderTheDataLockAborts)
{
    if (!LOCK_ORDER_CHECKED)
        GTEST_SKIP() << "lock-order check off in this build";
    // The machine has running threads, and a plain fork copies only the calling one. The
    // threadsafe style runs the test again in a fresh process instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CMachine m(QStringLiteral("KQ900"), QString());
    // Without the data lock the same call is allowed, so the death below comes from the nesting
    // alone.
    m.Disconnect();
    EXPECT_DEATH(m.WithLock([&] { m.Disconnect(); }),
                 "taking m_LinkLock \\(rank 1\\) while holding m_Lock \\(rank 2\\)");
}

TEST_F(MachineOffline, LimitValuesWaitForTheirSourcesThenDecide)
{
    AddTestModel(QStringLiteral("TLIMIT"), {{{0x10, 0, "40.0", 10}, {0x11, 0, "50.0", 10}, {0x12, 0, "0", 10}}},
                 {{0x3000}});
    CViewsRecorder views;
    CDrive d(project, "M", QStringLiteral("TLIMIT"), QString(), 0, 1);
    auto add = [&](const char *value, int minSource, int maxSource) {
        // The drive's threads are running, so list and count change together under the data lock.
        d->WithLock([&] {
            auto *l = new tagLimitValue;
            l->nGroup = 0;
            l->nIndex = 0;
            l->strValue = QString::fromLatin1(value);
            l->strOldValue = QStringLiteral("40.0");
            l->strMin = minSource < 0 ? QStringLiteral("0") : QStringLiteral("P00.02");
            l->strMax = QStringLiteral("P00.01");
            l->bCodeLimit = true;
            // A source is the register whose reply supplies that limit; -1 means the limit is
            // already a number.
            l->nMinSource = minSource;
            l->nMaxSource = maxSource;
            d->m_LimitValues.push_back(l);
            d->m_nLimitValues = int32_t(d->m_LimitValues.size());
        });
    };
    // With no entry waiting, the reply belongs to no limit check and the result is false.
    EXPECT_FALSE(d->ResolveLimitValues(0x11, 500));

    // In range: the group page stores and writes it, on the UI thread.
    add("45.0", -1, 0x11);
    // 500 at scale 10 is a maximum of 50.0, so 45.0 lies within 0 to 50.0 and the entry leaves the
    // list.
    EXPECT_TRUE(d->ResolveLimitValues(0x11, 500));
    EXPECT_TRUE(d->WithLock([&] { return d->m_LimitValues.empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return !views.Edits().empty(); }));
    EXPECT_EQ(views.Edits()[0].value, QStringLiteral("45.0"));
    EXPECT_EQ(views.Edits()[0].oldValue, QStringLiteral("40.0"));
    EXPECT_EQ(views.Edits()[0].machine, d.get());

    // Both limits name codes: the first answer only fills one in.
    add("45.0", 0x12, 0x11);
    // 100 makes the minimum 10.0; the entry stays queued until the maximum arrives.
    EXPECT_TRUE(d->ResolveLimitValues(0x12, 100));
    EXPECT_EQ(d->WithLock([&] { return d->m_LimitValues.size(); }), 1u);
    // Out of range (maximum 40.0): the cached value is shown again.
    EXPECT_TRUE(d->ResolveLimitValues(0x11, 400));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeValueRejectedStatus(0, 0), d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_PARAM_VALUE, MakeParamValueLParam(0, 0, 1), d.get()));
    // Still the one edit of the first case: a rejected value never reaches the group page.
    EXPECT_EQ(views.Edits().size(), 1u);
    EXPECT_EQ(d->m_Values[0][0].load(), 400);
}

TEST_F(MachineOffline, GetMachineAtBounds)
{
    CMachine a(QStringLiteral("KQ900"), QString()), b(QStringLiteral("KQ900"), QString());
    std::list<CMachine *> list {&a, &b};
    EXPECT_EQ(CMachine::GetMachineAt(list, -1), nullptr);
    EXPECT_EQ(CMachine::GetMachineAt(list, 0), &a);
    EXPECT_EQ(CMachine::GetMachineAt(list, 1), &b);
    EXPECT_EQ(CMachine::GetMachineAt(list, 2), nullptr);
}

TEST_F(MachineOffline, IdsAreBuiltWithExplicitPrecedence)
{
    // Queue, count and register sit in separate bit fields: 3 << 24 | 16 << 16 | 0x0100. A shift
    // applied in the wrong order would mix them.
    EXPECT_EQ(MachineReadTaskId(3, 16, 0x0100), 0x03100100u);
    EXPECT_EQ(MachineReadTaskId(1, 1, 0x2103), 0x01012103u);
    EXPECT_EQ(MachineSampleTaskId(3, 2), 0x4FFF0302u);
    // The largest row and count must stay inside the sampling range, since ids are recognised by
    // comparing them with its two ends.
    EXPECT_LE(MachineSampleTaskId(99, 16), MACHINE_ID_SAMPLE_LAST);
    EXPECT_EQ(MachineTransferTaskId(0, 0), MACHINE_ID_TRANSFER);
    EXPECT_EQ(MachineTransferTaskId(101, 0xF000), 0xF065F000u);
    EXPECT_LE(MachineTransferTaskId(0xFF, 0xFFFF), MACHINE_ID_TRANSFER_LAST);
}

TEST_F(MachineOffline, StopExtraKeepsFlagsSerialAndValue)
{
    struct Case {
        uint32_t serial;
        int value;
    } const cases[] = {{0, 0}, {1, 0x0006}, {0x1FFF, 0xFFFF}, {0x0ABC, 0x8000}};
    for (const Case &c : cases) {
        const int32_t extra = MachineStopExtra(MACHINE_EXTRA_STOP | MACHINE_EXTRA_RESEND, c.serial, c.value);
        // The serial has 13 bits, so 0x1FFF << 16 ends just below the two flags. For serial 0x0ABC
        // and value 0x8000 the result is 0x6ABC8000.
        EXPECT_EQ(uint32_t(extra), 0x60000000u | c.serial << 16 | uint32_t(c.value)) << c.serial;
        EXPECT_EQ(MachineStopExtraSerial(extra), c.serial);
        EXPECT_EQ(MachineStopExtraValue(extra), c.value);
        // Taking the resend flag off leaves the serial and the value.
        EXPECT_EQ(MachineStopExtraSerial(extra & ~MACHINE_EXTRA_RESEND), c.serial);
        EXPECT_EQ(MachineStopExtraValue(extra & ~MACHINE_EXTRA_RESEND), c.value);
    }
    // A value written as a negative number travels as its 16 bits.
    EXPECT_EQ(MachineStopExtraValue(MachineStopExtra(MACHINE_EXTRA_STOP, 5, -1)), 0xFFFF);
    // Without a cut to 16 bits, the sign bits of -1 would overwrite the serial.
    EXPECT_EQ(MachineStopExtraSerial(MachineStopExtra(MACHINE_EXTRA_STOP, 5, -1)), 5u);
}

TEST_F(MachineOffline, ManyDrivesStopQuickly)
{
    // Threads wait on a condition, so stopping never waits for a pass.
    std::vector<std::unique_ptr<CMachine>> drives;
    for (int i = 0; i < 100; ++i)
        drives.push_back(std::make_unique<CMachine>(QStringLiteral("KQ900"), QString()));
    const auto start = std::chrono::steady_clock::now();
    // Destroys the drives one after another, each ending its own threads. A 200 ms wait per drive
    // would add up to 20 s, twice the limit.
    drives.clear();
    // Generous: the point is that it is not 100 x 200 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

} // namespace
