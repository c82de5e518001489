/*
 * Pins the message numbers and lParam layouts, the hidden-mode switch and the loading of the
 * shared error texts. The first two are plain value checks. The hidden-mode tests point g_hMainWnd
 * at a CMessageSink, or at nothing, and look at the flag and the messages posted. The text tests
 * write a language file, call LoadSharedTexts() and compare the global text tables.
 */
#include "CMessageSink.h"
#include "SharedMessages.h"
#include "CProgramFolder.h"

namespace {

// The numbers are written out rather than derived, so a constant that shifts fails here.
TEST(SharedMessagesTest, NumbersAreThoseTheHandlersExpect)
{
    EXPECT_EQ(WM_OSCI_COMMAND_REPLY, 1094u);
    EXPECT_EQ(WM_OSCI_LIST_CHANGED, 1096u);
    EXPECT_EQ(WM_MACHINE_STATUS_WORDS, 1280u);
    EXPECT_EQ(WM_MACHINE_STATE_RECORDED, 1281u);
    EXPECT_EQ(WM_MACHINE_PARAM_VALUE, 1282u);
    EXPECT_EQ(WM_MACHINE_FAULT, 1283u);
    EXPECT_EQ(WM_MACHINE_LINK_STATE, 1284u);
    EXPECT_EQ(WM_MACHINE_LINK_LOST, 1285u);
    EXPECT_EQ(WM_HIDDEN_MODE_CHANGED, 1286u);
    EXPECT_EQ(WM_DOWNLOAD_PROGRESS, 1287u);
    EXPECT_EQ(WM_MACHINE_COMMU_STATUS, 1290u);
    EXPECT_EQ(WM_MACHINE_UNIT_DATA, 1306u);
    EXPECT_EQ(WM_MACHINE_ALARM_HANDLE, 1307u);
    EXPECT_EQ(WM_MACHINE_CONTROL_CHANNEL, 1308u);
    EXPECT_EQ(WM_MACHINE_CABINET_COUNT, 1309u);
    EXPECT_EQ(WM_TREELIST_SELECTION_DRAWN, 1360u);
    EXPECT_EQ(WM_PROGRESS_DONE, 16384u);
}

TEST(SharedMessagesTest, StatusCodesKeepTheirBits)
{
    // On-line is the whole lParam 0; a mismatch has 0xFF00 in its low 16 bits.
    EXPECT_EQ(MakeIdentMismatchStatus(0), 0xFF00);
    EXPECT_EQ(MakeIdentMismatchStatus(0xABCD), 0xABCDFF00);
    EXPECT_NE(MakeIdentMismatchStatus(0), COMMU_STATUS_ONLINE);
    // The first argument fills the top byte and the second the next: 49 and 99 give 0x3163FFFF
    // here and 0x3163F900 below. Only the low half tells the two refusals apart.
    EXPECT_EQ(MakeValueRejectedStatus(49, 99), (49 << 24 | 99 << 16 | 0xFFFF));
    EXPECT_EQ(MakeValueNotNumberStatus(49, 99), (49 << 24 | 99 << 16 | 0xF900));
    EXPECT_EQ(MakeTaskFailedStatus(0x3000, 100), 0x30000064);
    EXPECT_EQ(LParamLow16(MakeTaskFailedStatus(0xF000, 102)), 102u);
    // 0xF000 sets bit 31 of the packed value; the high half must still come back as 0xF000,
    // without sign extension.
    EXPECT_EQ(LParamHigh16(MakeTaskFailedStatus(0xF000, 102)), 0xF000u);
    EXPECT_EQ(MakeParamValueLParam(12, 5, 3), (12 << 24 | 5 << 16 | 3));
    EXPECT_EQ(MakeStatusWordsLParam(4, 0x2100), 0x42100);
    EXPECT_EQ(MakeOsciReplyLParam(0x1F00, 1), 0x1F000001);
}

TEST(SharedMessagesTest, HiddenModePostsOnlyOnChange)
{
    CMessageSink frame;
    g_hMainWnd = frame.GetSafeHwnd();
    g_bHiddenParamMode = false;
    SetHiddenParamMode(true);
    SetHiddenParamMode(true);
    EXPECT_TRUE(g_bHiddenParamMode);
    ASSERT_TRUE(frame.WaitFor(WM_HIDDEN_MODE_CHANGED, 1));
    SetHiddenParamMode(false);
    SetHiddenParamMode(false);
    ASSERT_TRUE(frame.WaitFor(WM_HIDDEN_MODE_CHANGED, 2));
    // The counts are totals since the sink was made. Four calls with two real changes may give two
    // messages, so waiting for a third must time out.
    EXPECT_FALSE(frame.WaitFor(WM_HIDDEN_MODE_CHANGED, 3, std::chrono::milliseconds(100)));
    auto msgs = frame.MessagesOf(WM_HIDDEN_MODE_CHANGED);
    EXPECT_EQ(msgs[0].wParam, 0u);
    EXPECT_EQ(msgs[0].lParam, 0);
    // The sink is destroyed at the end of the test, so the global must not keep its handle.
    g_hMainWnd = nullptr;
}

TEST(SharedMessagesTest, HiddenModeWithoutMainWindowJustSwitches)
{
    g_hMainWnd = nullptr;
    g_bHiddenParamMode = false;
    SetHiddenParamMode(true);
    EXPECT_TRUE(g_bHiddenParamMode);
    g_bHiddenParamMode = false;
}

TEST(SharedMessagesTest, ErrorTextsFillTheirEntries)
{
    CProgramFolder folder;
    QByteArray file = "[String]\nIDS_CVelkStudioApp_str2=???\n";
    for (int n = 48; n <= 61; ++n)
        file += QStringLiteral("IDS_CMachine_str%1=text %1\n").arg(n).toUtf8();
    folder.Write("Language/English.ini", file);
    LoadSharedTexts();
    EXPECT_EQ(g_UnknownText, "???");
    EXPECT_EQ(g_CommErrorTexts1[0], "");
    // Entries 1 to 9 take strings 48 to 56 in order; entry 0 stays empty.
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(g_CommErrorTexts1[n], QStringLiteral("text %1").arg(47 + n));
    // The string number for each entry of the second table, where 0 means that the entry stays
    // empty. Entry 2 takes string 49, the same text as entry 2 of the first table, and entry 16
    // takes string 52.
    const int keyOf[20] = {0, 57, 49, 50, 0, 0, 58, 0, 0, 0, 0, 0, 0, 0, 0, 0, 52, 59, 60, 61};
    for (int e = 0; e < 20; ++e) {
        const QString expected = keyOf[e] ? QStringLiteral("text %1").arg(keyOf[e]) : QString();
        EXPECT_EQ(g_CommErrorTexts2[e], expected) << e;
    }
}

TEST(SharedMessagesTest, MissingErrorTextsShowNotFoundAndLongOnesAreCut)
{
    CProgramFolder folder;
    // Only string 49 exists, with 300 characters. Both tables use it for entry 2 and keep 199 of
    // them.
    folder.Write("Language/English.ini",
                 "[String]\nIDS_CMachine_str49=" + QByteArray(300, 'x') + "\n");
    LoadSharedTexts();
    EXPECT_EQ(g_UnknownText, "Not Found");
    EXPECT_EQ(g_CommErrorTexts1[1], "Not Found");
    EXPECT_EQ(g_CommErrorTexts2[19], "Not Found");
    EXPECT_EQ(g_CommErrorTexts1[2], QString(199, QLatin1Char('x')));
    EXPECT_EQ(g_CommErrorTexts2[2], QString(199, QLatin1Char('x')));
}

} // namespace
