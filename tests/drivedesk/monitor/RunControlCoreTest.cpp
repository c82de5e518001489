// The run-control panel's decisions without a screen or a link: which
// checked drives a command may reach, the button set and its cells, the
// texts of the link settings and the KQ6600 lines, the reference value's
// word, and what the value entry fields accept.
#include "BaseTestSupport.h"
#include "CMachine.h"
#include "CValueEntryValidator.h"
#include "ConfigTables.h"
#include "DriveRecords.h"
#include "LanguageText.h"
#include "MachineTestTables.h"
#include "ReferenceValue.h"
#include "RunCommands.h"
#include "RunPanelLayout.h"
#include "TextFormat.h"

#include "projstore/CProjectFile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Keeps the drives of a test alive until it ends, so the tests can pass plain pointers about. The
// model tables are shared by the whole suite and go only after the last test's drives are gone.
class RunControlCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The language file is named before the tests look up texts, since several of them compare
        // with fixed English entries.
        g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
        ASSERT_EQ(mtest::LoadDemoTables(), 0);
    }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    // Unconnected drives of a model in a given link state.
    CMachine *Drive(const char *model, int linkState, int mask = -1)
    {
        // A negative mask leaves the one the drive got when it was constructed. The machines are
        // held by unique_ptr, so pointers handed out earlier stay valid when the vector grows.
        m_Drives.push_back(std::make_unique<CMachine>(QString::fromLatin1(model), QString()));
        CMachine *m = m_Drives.back().get();
        m->m_nLinkState = linkState;
        if (mask >= 0)
            m->m_nControlMask = mask;
        return m;
    }

    std::vector<std::unique_ptr<CMachine>> m_Drives;
};

// ---- which drives a command reaches ----------------------------------------------

TEST_F(RunControlCoreTest, CommandsThatMoveAMotorReachOnlyDrivesOnLine)
{
    // Only state 0 counts as on line; connecting is not enough. One reachable drive among others
    // leads to a question, none at all to a refusal. targets and leftOut are positions in states:
    // for {2, 0, -1} drive 1 is reached and drives 0 and 2 are left out, in the order they were
    // checked.
    const struct {
        std::vector<int> states;    // -1 never connected, 0 on line, 1 off line, 2 connecting
        enMovePlan kind;
        std::vector<int> targets, leftOut;
    } cases[] = {
        {{}, enMovePlan::Nothing, {}, {}},
        {{0}, enMovePlan::Send, {0}, {}},
        {{0, 0}, enMovePlan::Send, {0, 1}, {}},
        {{0, 1}, enMovePlan::AskLeaveOut, {0}, {1}},
        {{2, 0, -1}, enMovePlan::AskLeaveOut, {1}, {0, 2}},
        {{1}, enMovePlan::Refuse, {}, {0}},
        {{2, -1}, enMovePlan::Refuse, {}, {0, 1}},
    };
    for (const auto &c : cases) {
        std::vector<CMachine *> checked;
        for (int state : c.states)
            checked.push_back(Drive("KQ900", state));
        const tagMovePlan plan = PlanMoveCommand(checked);
        EXPECT_EQ(plan.eKind, c.kind) << c.states.size();
        std::vector<CMachine *> targets, leftOut;
        // The table's positions become pointers here, as the plan names the drives themselves.
        for (int i : c.targets)
            targets.push_back(checked[size_t(i)]);
        for (int i : c.leftOut)
            leftOut.push_back(checked[size_t(i)]);
        EXPECT_EQ(plan.targets, targets);
        EXPECT_EQ(plan.leftOut, leftOut);
    }
}

TEST_F(RunControlCoreTest, WritesWithoutALinkAreReportedAndNeverQueued)
{
    // No link manager: nothing can be queued, and a stop names the drive.
    CMachine *a = Drive("KQ6600", 0);
    CMachine *b = Drive("KQ900", 0);
    // The returned list holds the drives the command did not reach, in the order given. Both
    // drives claim to be on line, so the link state alone does not make a write succeed.
    EXPECT_EQ(WriteControlCommand({a, b}, RUN_FORWARD), (std::vector<CMachine *>{a, b}));
    EXPECT_EQ(WriteStopCommand({a, b}, RUN_COAST_STOP), (std::vector<CMachine *>{a, b}));
    EXPECT_EQ(WriteBypassCommand({a}, 2, 7), (std::vector<CMachine *>{a}));
    EXPECT_TRUE(WriteStopCommand({}, RUN_COAST_STOP).empty());
}

TEST_F(RunControlCoreTest, EachModelWritesToItsOwnControlRegister)
{
    // The register depends on the model. An unknown model and a null drive both give -1, so a
    // caller has to test for it before writing.
    EXPECT_EQ(ControlRegister(Drive("KQ6600", 0)), 0x2000);
    EXPECT_EQ(ControlRegister(Drive("KQ900", 0)), 0x2100);
    EXPECT_EQ(ControlRegister(Drive("NO-SUCH-MODEL", 0)), -1);
    EXPECT_EQ(ControlRegister(nullptr), -1);
}

TEST_F(RunControlCoreTest, ButtonSetIsTheAndOfTheCheckedDrivesMasks)
{
    // No checked drive must give no buttons. An AND that starts from all ones would offer every
    // button for an empty selection, so this case needs its own answer.
    EXPECT_EQ(CombinedControlMask({}), 0);
    EXPECT_EQ(CombinedControlMask({Drive("LZR195", 0, 127)}), 127);
    // 127 is 1111111 and 122 is 1111010 in binary, so the common bits are 122 again.
    EXPECT_EQ(CombinedControlMask({Drive("LZR195", 0, 127), Drive("LZR195", 0, 122)}), 122);
    // The demo tables: KQ6600 offers every button but reverse run, KQ900 the run buttons.
    EXPECT_EQ(CombinedControlMask({Drive("KQ6600", 0), Drive("KQ900", 0)}), 0xF7);
}

TEST_F(RunControlCoreTest, ButtonTableGivesEachControlItsBitAndValue)
{
    // The bit is the place in the mask and also the index into g_RunButtons; the value is a
    // separate number. Run buttons and bypass buttons both count their values from 1, so 1 stands
    // for 1045 as well as 1223, and only bBypass tells the two apart.
    const struct {
        int id, bit, value;
        bool bypass;
    } cases[] = {
        {1043, 0, 3, false}, {1045, 1, 1, false}, {1044, 2, 4, false}, {1046, 3, 2, false},
        {1047, 4, 6, false}, {1048, 5, 5, false}, {1050, 6, 7, false}, {1121, 7, 8, false},
        {1014, 8, 9, false}, {1223, 9, 1, true},  {1227, 10, 2, true}, {1225, 11, 3, true},
        {1221, 12, 4, true}, {1226, 13, 5, true}, {1224, 14, 6, true}, {1222, 15, 7, true},
    };
    for (const auto &c : cases) {
        // Must be fatal: a wrong bit, such as the -1 for an unknown id, would index outside the
        // expected entry below.
        ASSERT_EQ(RunButtonBit(c.id), c.bit) << c.id;
        EXPECT_EQ(g_RunButtons[c.bit].nValue, c.value) << c.id;
        EXPECT_EQ(g_RunButtons[c.bit].bBypass, c.bypass) << c.id;
    }
    EXPECT_EQ(RunButtonBit(1039), -1);
}

TEST_F(RunControlCoreTest, BypassWordsAndCabinetsOfADrive)
{
    // The cabinet goes into the high byte and the value into the low byte: cabinet 2 with value 7
    // is 0x0207.
    EXPECT_EQ(BypassValue(2, 7), 0x0207);
    EXPECT_EQ(BypassValue(-1, 7), 0xFF07); // an empty selection, were it not refused
    EXPECT_EQ(BypassValue(0, 1), 0x0001);
    CMachine *m = Drive("KQ6600", 0);
    m->m_nCabinetCount = 3;
    // Cabinets count from 0, so a drive with three has 0, 1 and 2, and 3 is already outside. The
    // drive with a single cabinet below has only 0 and is therefore the one reported for cabinet
    // 2.
    for (int cabinet : {0, 1, 2})
        EXPECT_TRUE(IsCabinetOfDrive(cabinet, m)) << cabinet;
    for (int cabinet : {-1, 3, 4})
        EXPECT_FALSE(IsCabinetOfDrive(cabinet, m)) << cabinet;
    CMachine *one = Drive("KQ6600", 0);
    one->m_nCabinetCount = 1;
    EXPECT_EQ(DrivesWithoutCabinet({m, one}, 2), (std::vector<CMachine *>{one}));
}

TEST_F(RunControlCoreTest, DriveListsJoinAndMeet)
{
    CMachine *a = Drive("KQ900", 0), *b = Drive("KQ900", 0), *c = Drive("KQ900", 0);
    // Joining keeps the first list's order and appends what is new, so b and a do not appear
    // twice. The common drives also follow the first list, which is why {c, a} still gives a
    // before c.
    EXPECT_EQ(JoinDrives({a, b}, {b, c, a}), (std::vector<CMachine *>{a, b, c}));
    EXPECT_EQ(CommonDrives({a, b, c}, {c, a}), (std::vector<CMachine *>{a, c}));
    EXPECT_TRUE(CommonDrives({a}, {}).empty());
}

// ---- layout --------------------------------------------------------------------

std::map<int, QRect> Placed(const tagPanelLayout &layout)
{
    // If a layout lists an id more than once, the last entry wins.
    std::map<int, QRect> out;
    for (const auto &[id, r] : layout.placed)
        out[id] = r;
    return out;
}

// Looking up an id that the layout does not mention yields false, so in these tests an unmentioned
// control counts as hidden.
std::map<int, bool> Shown(const tagPanelLayout &layout)
{
    std::map<int, bool> out;
    for (const auto &[id, v] : layout.shown)
        out[id] = v;
    return out;
}

TEST_F(RunControlCoreTest, RunButtonsFillTheGridCellsOfTheirLayout)
{
    const QPoint a(240, 12);
    const int L = a.x(), T = a.y();
    // Mask 122: forward run, reverse run, coast stop, decelerate stop, fault reset.
    const int ids[] = {1045, 1046, 1047, 1048, 1050};
    const struct {
        bool kq6600, single;
        int firstCell;
    } cases[] = {{false, true, 0}, {false, false, 0}, {true, true, 2}, {true, false, 2}};
    for (const auto &c : cases) {
        const tagPanelLayout layout = LayoutPanel(122, c.kq6600, c.single, a, false);
        auto placed = Placed(layout);
        auto shown = Shown(layout);
        for (int k = 0; k < 5; ++k) {
            // Four cells make a row. Cell 5 is column 1 of row 1, so its button stands at x = 130
            // + 240 - 3 = 367 and y = 12 + 248 + 40 = 300.
            const int cell = c.firstCell + k;
            EXPECT_TRUE(shown[ids[k]]) << ids[k];
            EXPECT_EQ(placed[ids[k]], QRect((cell % 4) * 130 + L - 3, T + 248 + 40 * (cell / 4), 100, 30))
                << ids[k] << " kq6600 " << c.kq6600;
        }
        // The count is one past the last cell used and includes the free ones at the start: five
        // buttons from cell 2 give 7. Both 5 and 7 cells fit in two rows, so the frame keeps its
        // height of 100.
        EXPECT_EQ(layout.nCellCount, c.firstCell + 5);
        EXPECT_EQ(placed[1042], QRect(L - 10, T + 228, 536, 100));
        // The bits of these buttons are clear in 122, so they are hidden and the others close up
        // without gaps.
        for (int id : {1043, 1044, 1121, 1014, 1221, 1222, 1223})
            EXPECT_FALSE(shown[id]) << id;
    }
}

TEST_F(RunControlCoreTest, EachLayoutShowsItsOwnArea)
{
    const QPoint a(240, 12);
    const int L = a.x(), T = a.y();
    // KQ6600 with one drive: the bypass area from cell 2, its two lists.
    tagPanelLayout kq = LayoutPanel(0xFFF7, true, true, a, false);
    auto placed = Placed(kq);
    auto shown = Shown(kq);
    EXPECT_TRUE(kq.bFillLists);
    const int bypass[] = {1223, 1227, 1225, 1221, 1226, 1224, 1222};
    // The bypass buttons use the same grid as the run buttons but start 78 below the top instead
    // of 248. The last one, in cell 8, is column 0 of row 2 and stands at y = 12 + 78 + 80 = 170.
    for (int k = 0; k < 7; ++k) {
        const int cell = 2 + k;
        EXPECT_TRUE(shown[bypass[k]]) << bypass[k];
        EXPECT_EQ(placed[bypass[k]], QRect((cell % 4) * 130 + L - 3, T + 78 + 40 * (cell / 4), 100, 30));
    }
    EXPECT_EQ(placed[1092], QRect(L + 100, T + 80, 150, 30));
    EXPECT_EQ(placed[1089], QRect(L + 100, T + 250, 150, 30));
    EXPECT_EQ(placed[1219], QRect(L + 10, T + 255, 100, 30));
    for (int id : {1216, 1217, 1218, 1089, 1092, 1034, 1035})
        EXPECT_TRUE(shown[id]) << id;
    // 1046 is hidden because its bit 3 is clear in 0xFFF7; the other ids belong to the reference
    // area, which this layout does not show.
    for (int id : {1037, 1175, 1039, 1038, 1040, 1046})
        EXPECT_FALSE(shown[id]) << id;
    // Eight run buttons from cell 2 end in cell 9: three rows.
    EXPECT_EQ(kq.nCellCount, 10);
    // The third row adds 40 to the height of 100 that two rows need.
    EXPECT_EQ(placed[1042].height(), 140);

    // KQ6600 with several drives: neither bypass nor reference.
    shown = Shown(LayoutPanel(0xFFF7, true, false, a, false));
    // The bypass bits are still set in the mask, so here it is the number of drives that hides the
    // buttons.
    for (int id : {1223, 1222, 1216, 1089, 1092, 1034, 1035, 1037, 1039})
        EXPECT_FALSE(shown[id]) << id;

    // Other models with one drive: the reference value, never a bypass button.
    shown = Shown(LayoutPanel(0xFFFF, false, true, a, true));
    for (int id : {1034, 1035, 1037, 1175, 1039, 1038, 1040, 1043})
        EXPECT_TRUE(shown[id]) << id;
    // The mask has all sixteen bits set, so the model alone keeps the bypass buttons away.
    for (int id : {1216, 1217, 1218, 1219, 1220, 1089, 1092, 1223, 1222})
        EXPECT_FALSE(shown[id]) << id;
    // Chinese texts are shorter: 80-pixel buttons.
    EXPECT_EQ(Placed(LayoutPanel(1, false, true, a, true))[1043], QRect(L - 3, T + 248, 80, 30));
}

// ---- texts ------------------------------------------------------------------------

TEST_F(RunControlCoreTest, LinkSettingTextsOfSerialAndEthernetDrives)
{
    // The 3 returns in the port text and the 5 as the drive's address.
    const tagConverterInfo serial = mtest::SerialRecord("", "", 3, 5);
    const tagLinkTexts s = LinkSettingTexts(serial);
    EXPECT_EQ(s.kind, "COM-3");
    EXPECT_EQ(s.address, "5");
    EXPECT_EQ(s.line, "19200 1 n 8");
    EXPECT_EQ(s.lineLabel, Lang("IDS_CViewControl_str10"));
    EXPECT_FALSE(s.bEthernet);

    // For an Ethernet drive the line field holds the first port instead of the serial settings, so
    // its label has to change along with it. The second port has a field of its own.
    const tagConverterInfo eth = mtest::UdpRecord("", "", "192.168.1.20", 6000, 6001);
    const tagLinkTexts e = LinkSettingTexts(eth);
    EXPECT_EQ(e.kind, Lang("IDS_CFindMachineDlg_str4"));
    EXPECT_EQ(e.address, "192.168.1.20");
    EXPECT_EQ(e.line, "6000");
    EXPECT_EQ(e.osciPort, "6001");
    EXPECT_EQ(e.lineLabel, Lang("IDS_CViewControl_str8"));
    EXPECT_EQ(e.osciLabel, Lang("IDS_CViewControl_str9"));
    EXPECT_TRUE(e.bEthernet);
}

TEST_F(RunControlCoreTest, RectifierButtonsAndKq6600HeadingsHaveTextsOfTheirOwn)
{
    // A rectifier replaces three button texts and keeps the general heading for the reference.
    // KQ6600 does the reverse: it has its own headings and keeps the general button text.
    const tagModelTexts rect = ModelTextKeys("KQ900RECTIFIER");
    EXPECT_EQ(rect.forwardRun, "IDS_KQ900RECTIFIER_CONTROL_str1");
    EXPECT_EQ(rect.decelStop, "IDS_KQ900RECTIFIER_CONTROL_str2");
    EXPECT_EQ(rect.preExcite, "IDS_KQ900RECTIFIER_CONTROL_str3");
    EXPECT_EQ(rect.refHeading, "IDD326_1034");
    const tagModelTexts kq = ModelTextKeys("KQ6600");
    EXPECT_EQ(kq.refHeading, "IDS_CViewControl_str13");
    EXPECT_EQ(kq.runHeading, "IDS_CViewControl_str12");
    EXPECT_EQ(kq.forwardRun, "IDD326_1045");
}

TEST_F(RunControlCoreTest, CabinetAndControlChannelEntries)
{
    const QStringList cabinets = CabinetEntries(3);
    ASSERT_EQ(cabinets.size(), 3);
    // Cabinet 0 has a text of its own; cabinet 2 uses the other one, which takes the number twice.
    // The position in the list equals the cabinet number.
    EXPECT_EQ(cabinets[0], FormatText(Lang("IDS_CViewControl_str14"), 0));
    EXPECT_EQ(cabinets[2], FormatText(Lang("IDS_CViewControl_str15"), 2, 2));
    EXPECT_TRUE(CabinetEntries(0).isEmpty());

    const QStringList channels = ControlChannelEntries(FindMachineConfig("KQ6600", ""));
    EXPECT_EQ(channels, QStringList({"0:Local keypad", "1:Remote terminals", "2:Communication", "3:Upper computer"}));
    // Without a configuration the list is empty, so an unknown model needs no check of its own
    // before this call.
    EXPECT_TRUE(ControlChannelEntries(nullptr).isEmpty());
}

TEST_F(RunControlCoreTest, Kq6600StatusLinesFollowTheDriveWords)
{
    CMachine *m = Drive("KQ6600", 1);
    // Link state 1 is off line: the lines show bare labels and no highlight, whatever words the
    // drive holds.
    tagStatusLines off = Kq6600StatusLines(m);
    EXPECT_EQ(off.run, Lang("IDS_CMainFrame_str32"));
    EXPECT_EQ(off.unit, Lang("IDS_CFormviewUnit_str9"));
    EXPECT_EQ(off.alarm, Lang("IDD326_1218"));
    EXPECT_FALSE(off.bAlarmHighlight);

    m->m_nLinkState = 0;
    m->m_StatusWords[0] = 3;
    // The unit word 0xFFFF gives the same text as a drive off line. An alarm word other than 0
    // switches both the text and the highlight, as the 5 shows.
    const struct {
        uint16_t unit, alarm;
        const char *unitKey, *alarmKey;
    } cases[] = {
        {0, 0, "IDS_CFormviewUnit_str7", "IDS_CFormviewAlarmHandle_str9"},
        {1, 5, "IDS_CFormviewUnit_str8", "IDS_CFormviewAlarmHandle_str8"},
        {0xFFFF, 0, "IDS_CFormviewUnit_str9", "IDS_CFormviewAlarmHandle_str9"},
    };
    for (const auto &c : cases) {
        m->m_UnitData[0] = c.unit;
        m->m_AlarmHandleWords[0] = c.alarm;
        const tagStatusLines on = Kq6600StatusLines(m);
        EXPECT_EQ(on.run, Lang("IDS_CMainFrame_str32") + m->GetRunStateText());
        EXPECT_EQ(on.unit, Lang(c.unitKey));
        EXPECT_EQ(on.alarm, Lang(c.alarmKey));
        EXPECT_EQ(on.bAlarmHighlight, c.alarm != 0);
    }
}

// ---- the reference value -------------------------------------------------------------

tagFunCode Variable(int type, int scale, const char *min, const char *max)
{
    // The two registers differ so that a test can see which link kind was used. Fields not set
    // here are zero.
    tagFunCode v{};
    v.nComRegister = 0x2004;
    v.nEthRegister = 0x2204;
    v.nDisplayType = type;
    v.nScale = int16_t(scale);
    SetFieldText(v.szMin, QString::fromLatin1(min));
    SetFieldText(v.szMax, QString::fromLatin1(max));
    return v;
}

TEST_F(RunControlCoreTest, ReferenceValuesBecomeTheWordOfTheVariablesRegister)
{
    using R = enReferenceResult;
    // Link kind 0 takes the serial register and 1 the Ethernet one. The value is multiplied by the
    // scale and rounded: 0.29 x 100 falls just short of 29 in floating point, so cutting it off
    // would send 28. A negative scale makes the word signed: -12.5 x 10 is -125, sent as 0xFF83.
    // OutOfRange names no register, while NoFit still does.
    const struct {
        tagFunCode variable;
        const char *text;
        int linkKind;
        R result;
        int reg;
        uint16_t word;
    } cases[] = {
        {Variable(1, 10, "0.0", "100.0"), "12.34", 0, R::Write, 0x2004, 123},
        {Variable(1, 10, "0.0", "100.0"), "12.35", 1, R::Write, 0x2204, 124},     // rounded to nearest
        {Variable(1, 100, "0.00", "10.00"), "0.29", 1, R::Write, 0x2204, 29},      // not 28
        {Variable(1, 10, "0.0", "100.0"), "100.01", 0, R::OutOfRange, -1, 0},
        {Variable(1, -10, "-200.0", "200.0"), "-12.5", 1, R::Write, 0x2204, 0xFF83},
        {Variable(2, 1, "0", "4095"), "255", 1, R::Write, 0x2204, 255},            // checked as 0XFF
        {Variable(2, 1, "0", "4095"), "4096", 1, R::OutOfRange, -1, 0},
        {Variable(1, 100, "0.00", "700.00"), "700", 0, R::NoFit, 0x2004, 0},       // 70000 is no word
        {Variable(1, -100, "-400.00", "400.00"), "-350", 0, R::NoFit, 0x2004, 0},  // nor is -35000
        {Variable(1, -100, "-400.00", "400.00"), "327.67", 0, R::Write, 0x2004, 0x7FFF},
        {Variable(1, 10, "0.0", "100.0"), "5", -1, R::NoRegister, -1, 0},          // no link kind
    };
    for (const auto &c : cases) {
        const tagReferenceWrite w = PlanReferenceWrite(c.variable, QString::fromLatin1(c.text), c.linkKind);
        EXPECT_EQ(w.eResult, c.result) << c.text;
        EXPECT_EQ(w.nRegister, c.reg) << c.text;
        // The word means something only for a write; the 0 in the other rows is a filler.
        if (c.result == R::Write) {
            EXPECT_EQ(w.nWord, c.word) << c.text;
        }
    }
}

TEST_F(RunControlCoreTest, ALimitNamingACodeIsLeftToTheDrive)
{
    const tagFunCode v = Variable(1, 100, "0.00", "P00.03");
    const tagReferenceWrite w = PlanReferenceWrite(v, "40", 1);
    // The limit is a code whose value is not known here, so the value goes on as text in its own
    // units, not scaled. Group and index are -1 because the target is a variable's register and
    // not a code.
    EXPECT_EQ(w.eResult, enReferenceResult::CheckedWrite);
    EXPECT_EQ(w.limit.nRegister, 0x2204);
    EXPECT_EQ(w.limit.nGroup, -1);
    EXPECT_EQ(w.limit.nIndex, -1);
    EXPECT_EQ(w.limit.strValue, "40");
    EXPECT_TRUE(w.limit.bCodeLimit);
    // A hexadecimal variable's value travels in decimal.
    const tagReferenceWrite h = PlanReferenceWrite(Variable(2, 1, "0", "P00.03"), "255", 0);
    EXPECT_EQ(h.eResult, enReferenceResult::CheckedWrite);
    EXPECT_EQ(h.limit.strValue, "255");
}

TEST_F(RunControlCoreTest, EntryLimitsAndTheDemoVariables)
{
    // Equal limits would allow just one number, so they are taken as no limits and the full span
    // is used instead.
    const tagEntryLimits same = EntryLimits(Variable(1, 1, "7", "7"));
    EXPECT_EQ(same.dMin, -65535);
    EXPECT_EQ(same.dMax, 65535);
    // Equal as numbers, though not as texts: a limit naming a code reads as 0.
    for (const auto &[min, max] : {std::pair{"0.00", "P00.03"}, std::pair{"P00.05", "P00.03"}, std::pair{"0", "0.00"}}) {
        // The text P00.05 reads as 0 and so does P00.03, so the pair counts as equal and the wide
        // span applies.
        const tagEntryLimits wide = EntryLimits(Variable(1, 100, min, max));
        EXPECT_EQ(wide.dMin, -65535) << min << " " << max;
        EXPECT_EQ(wide.dMax, 65535) << min << " " << max;
    }
    const tagEntryLimits own = EntryLimits(Variable(1, 10, "-2.5", "100.0"));
    EXPECT_EQ(own.dMin, -2.5);
    EXPECT_EQ(own.dMax, 100.0);

    const tagMachineTables *kq900 = FindMachineConfig("KQ900", "");
    EXPECT_EQ(VariableNames(kq900),
              QStringList({"Frequency reference", "Torque reference", "PID reference", "Command word"}));
    // Fatal, because the next line reads through the pointer. The four variables have the
    // positions 0 to 3, so 4 and -1 below give null.
    ASSERT_NE(VariableAt(kq900, 3), nullptr);
    EXPECT_EQ(VariableAt(kq900, 3)->nDisplayType, 2);
    EXPECT_EQ(VariableAt(kq900, 2)->nEthRegister, 0x2204);
    EXPECT_EQ(VariableAt(kq900, 2)->nComRegister, 0x2004);
    EXPECT_EQ(VariableAt(kq900, 4), nullptr);
    EXPECT_EQ(VariableAt(kq900, -1), nullptr);
}

// ---- value entry ------------------------------------------------------------------------

TEST_F(RunControlCoreTest, EntryFieldsTakeOnlyWhatTheyMayHold)
{
    using V = CValueEntryValidator;
    // Intermediate is for text that can still become a number, such as a lone minus. 65536 is
    // Invalid at once, since more digits only make it larger. Hexadecimal input is turned to
    // capitals even when it is refused: 0x1F comes back as 0X1F.
    const struct {
        V::enMode mode;
        const char *input;
        QValidator::State state;
        const char *after;
    } cases[] = {
        {V::DecimalNumber, "", QValidator::Intermediate, ""},
        {V::DecimalNumber, "-", QValidator::Intermediate, "-"},
        {V::DecimalNumber, "-12.5", QValidator::Acceptable, "-12.5"},
        {V::DecimalNumber, "12.", QValidator::Acceptable, "12."},
        {V::DecimalNumber, ".5", QValidator::Invalid, ".5"},
        {V::DecimalNumber, "-.5", QValidator::Invalid, "-.5"},
        {V::DecimalNumber, "1.2.3", QValidator::Invalid, "1.2.3"},
        {V::DecimalNumber, "1-2", QValidator::Invalid, "1-2"},
        {V::DecimalNumber, "--1", QValidator::Invalid, "--1"},
        {V::DecimalNumber, "1e3", QValidator::Invalid, "1e3"},
        {V::DecimalNumber, " 1", QValidator::Invalid, " 1"},
        {V::DecimalWord, "65535", QValidator::Acceptable, "65535"},
        {V::DecimalWord, "65536", QValidator::Invalid, "65536"},
        {V::DecimalWord, "70000", QValidator::Invalid, "70000"},
        {V::DecimalWord, "-1", QValidator::Invalid, "-1"},
        {V::DecimalWord, "1.5", QValidator::Invalid, "1.5"},
        {V::HexWord, "1f", QValidator::Acceptable, "1F"},
        {V::HexWord, "FFFF", QValidator::Acceptable, "FFFF"},
        {V::HexWord, "1FFFF", QValidator::Invalid, "1FFFF"},
        {V::HexWord, "0x1F", QValidator::Invalid, "0X1F"},
        {V::HexWord, "G", QValidator::Invalid, "G"},
    };
    for (const auto &c : cases) {
        V validator(c.mode);
        QString text = QString::fromLatin1(c.input);
        // validate takes text and position by reference and may change them, so both are
        // variables, and the text is compared again after the call.
        int pos = int(text.size());
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.input;
        EXPECT_EQ(text, QString::fromLatin1(c.after)) << c.input;
    }
}

TEST_F(RunControlCoreTest, EntryNumbersWordsAndLimits)
{
    // 4464 is what 70000 would become if cut to 16 bits, and it is also 0x1170. The reader has to
    // refuse 70000 instead of returning this number.
    EXPECT_EQ(ReadDecimalWord(u"4464"), 4464);
    EXPECT_FALSE(ReadDecimalWord(u"").has_value());
    EXPECT_FALSE(ReadDecimalWord(u"70000").has_value());
    EXPECT_EQ(ReadHexWord(u"1170"), 0x1170);
    EXPECT_FALSE(ReadHexWord(u"").has_value());
    // The word is shown unsigned, so the top bit alone gives 8000.
    EXPECT_EQ(HexWordText(32768), "8000");
    EXPECT_EQ(ReadEntryNumber(u"-12.5"), -12.5);
    EXPECT_FALSE(ReadEntryNumber(u"").has_value());
    // A lone minus may stand in the field while typing, but it is not yet a number and gives no
    // value.
    EXPECT_FALSE(ReadEntryNumber(u"-").has_value());

    // The limits have a small tolerance on both sides for rounding: 0.000005 beyond is still
    // inside, 0.0001 beyond is not.
    const struct {
        double value;
        bool in;
    } cases[] = {{50.000005, true}, {50.0001, false}, {-0.000005, true}, {-0.0001, false}, {25, true}};
    for (const auto &c : cases)
        EXPECT_EQ(InEntryLimits(c.value, 0, 50), c.in) << c.value;
}

} // namespace
