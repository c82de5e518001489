// The run-control panel as the operator meets it: the real main frame opens
// a project of two drives, a KQ6600 station on a pseudo-terminal ("Press",
// command register 0x2000) and a KQ900 on UDP ("Mill", 127.0.0.131, command
// register 0x2100), both answered by simulated drives. Buttons are clicked
// and drives ticked with the mouse; what reached each drive is read from
// the simulated drive's write log.
#include "RunPanelFixture.h"

#include "ReferenceValue.h"

namespace {

using namespace runpanel;

constexpr uint32_t kPressControl = 0x2000;
constexpr uint32_t kMillControl = 0x2100;

class RunControlPanelTest : public RunPanelFixture {
protected:
    RunControlPanelTest() : RunPanelFixture("127.0.0.131", 6800) {}
};

// ---- the drive list and its evaluation ----------------------------------------------

TEST_F(RunControlPanelTest, ListsTheProjectsDrivesAndShowsTheTickedOnesLink)
{
    ASSERT_EQ(panel->m_hItems.size(), 2u);
    EXPECT_EQ(panel->m_Tree.GetItemString(panel->m_hItems[0], 0), "Press");
    EXPECT_EQ(panel->m_Tree.GetItemString(panel->m_hItems[1], 0), "Mill");
    // The active drive is ticked when the project opens.
    EXPECT_EQ(panel->CheckedDrives(), std::vector<CMachine *>{press});
    EXPECT_EQ(panel->m_pMachine, press);
    EXPECT_EQ(Text(1144), "COM-3");
    EXPECT_EQ(Text(1146), "1");
    EXPECT_EQ(Text(1149), "19200 1 n 8");
    EXPECT_FALSE(GetDlgItem(panel, 1150)->isVisible());

    Tick({mill});
    EXPECT_EQ(panel->m_pMachine, mill);
    EXPECT_EQ(frame->m_pActiveMachine, press); // a tick never changes the active drive
    EXPECT_EQ(Text(1144), Lang("IDS_CFindMachineDlg_str4"));
    EXPECT_EQ(Text(1146), "127.0.0.131");
    EXPECT_EQ(Text(1149), "6800");
    EXPECT_EQ(Text(1150), "6801");
    EXPECT_TRUE(GetDlgItem(panel, 1150)->isVisible());
    EXPECT_TRUE(Button(1176)->isEnabled());

    Tick({press, mill});
    EXPECT_EQ(panel->m_nCheckedCount, 2);
    for (int id : {1144, 1146, 1149, 1150})
        EXPECT_EQ(Text(id), "-") << id;
    for (int id : {1039, 1140, 1142, 1175, 1176})
        EXPECT_FALSE(Button(id)->isEnabled()) << id;
    EXPECT_TRUE(Button(1138)->isEnabled());

    Tick({});
    EXPECT_EQ(panel->m_nControlMask, 0);
    EXPECT_FALSE(Button(1138)->isEnabled());
    EXPECT_FALSE(Button(1139)->isEnabled());
    for (const tagRunButton &b : g_RunButtons)
        EXPECT_FALSE(Button(b.nControlId)->isVisible()) << b.nControlId;

    // The pop-up menu ticks and unticks every drive.
    panel->OnRClickDriveList();
    QList<QAction *> actions = panel->m_pDriveMenu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), Lang("IDS_RBT_MENU_SELECT_ALL_Str"));
    actions[0]->trigger();
    EXPECT_EQ(panel->CheckedDrives(), (std::vector<CMachine *>{press, mill}));
    EXPECT_EQ(Text(1144), "-");
    actions[1]->trigger();
    EXPECT_TRUE(panel->CheckedDrives().empty());
    panel->m_pDriveMenu->hide();
}

TEST_F(RunControlPanelTest, ButtonSetFollowsTheTickedDrivesMasks)
{
    const auto shown = [&] {
        std::vector<int> ids;
        for (const tagRunButton &b : g_RunButtons)
            if (Button(b.nControlId)->isVisible())
                ids.push_back(b.nControlId);
        return ids;
    };
    // KQ6600 alone: every button but reverse run, the bypass buttons too.
    Tick({press});
    EXPECT_EQ(shown(), (std::vector<int>{1043, 1045, 1044, 1047, 1048, 1050, 1121, 1014, 1223, 1227, 1225, 1221,
                                         1226, 1224, 1222}));
    EXPECT_TRUE(GetDlgItem(panel, 1092)->isVisible());
    EXPECT_FALSE(GetDlgItem(panel, 1037)->isVisible());
    // KQ900 alone: the eight run buttons and the reference value.
    Tick({mill});
    EXPECT_EQ(shown(), (std::vector<int>{1043, 1045, 1044, 1046, 1047, 1048, 1050, 1121}));
    EXPECT_TRUE(GetDlgItem(panel, 1037)->isVisible());
    EXPECT_FALSE(GetDlgItem(panel, 1092)->isVisible());
    // Both: only what both offer.
    Tick({press, mill});
    EXPECT_EQ(shown(), (std::vector<int>{1043, 1045, 1044, 1047, 1048, 1050, 1121}));
}

// ---- run and stop commands -------------------------------------------------------

TEST_F(RunControlPanelTest, EveryButtonWritesItsValueToTheTickedDrivesOwnRegister)
{
    const struct {
        int id;
        uint16_t value;
    } buttons[] = {{1045, 1}, {1046, 2}, {1047, 6}, {1048, 5}, {1050, 7}, {1121, 8}, {1014, 9}};
    const std::vector<std::vector<CMachine *>> selections = {{press}, {mill}, {press, mill}};
    for (const auto &ticked : selections) {
        if (ticked.size() == 1)
            Tick({ticked[0]});
        else
            Tick({press, mill});
        for (const auto &b : buttons) {
            if (!Button(b.id)->isVisible())
                continue; // not offered by every ticked drive
            ClearWrites();
            Click(b.id);
            for (CMachine *m : {press, mill}) {
                Fence(m);
                const bool target = std::find(ticked.begin(), ticked.end(), m) != ticked.end();
                const auto got = WritesTo(m, m == press ? kPressControl : kMillControl);
                EXPECT_EQ(got, target ? std::vector<uint16_t>{b.value} : std::vector<uint16_t>{})
                    << b.id << " to " << (m == press ? "Press" : "Mill") << " of " << ticked.size();
            }
        }
    }
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

TEST_F(RunControlPanelTest, NothingTickedWritesNothingAndShowsNothing)
{
    Tick({});
    for (auto handler : {&CViewControl::OnForwardRun, &CViewControl::OnReverseRun, &CViewControl::OnCoastStop,
                         &CViewControl::OnDecelStop, &CViewControl::OnFaultReset, &CViewControl::OnPreExcite,
                         &CViewControl::OnJogStop, &CViewControl::OnForwardJog, &CViewControl::OnReverseJog})
        (panel->*handler)();
    panel->OnBypass(7);
    panel->OnSelectControlChannel(2);
    Fence(press);
    Fence(mill);
    EXPECT_EQ(Sim(press).Writes().Count(), 1u); // the fence alone
    EXPECT_EQ(Sim(mill).Writes().Count(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(RunControlPanelTest, ADriveOffLineGetsNoRunButEveryStop)
{
    // Mill stops answering: it goes off line and keeps its link.
    udp.Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 1; }));
    ASSERT_NE(mill->m_pCommuManage.load(), nullptr);
    Tick({press, mill});

    // Forward run: the question names the drive left out; Yes runs Press only.
    boxes.Clear();
    boxes.QueueAnswer(IDYES);
    Click(1045);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CViewControl_str22"), QStringLiteral("Mill")));
    EXPECT_TRUE(WaitWrite(press, kPressControl, 1));
    // No: nothing at all.
    boxes.QueueAnswer(IDNO);
    Click(1045);
    // A coast stop asks nothing and goes to both at once.
    boxes.Clear();
    Click(1047);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(WaitWrite(press, kPressControl, 6));
    Fence(press);
    EXPECT_EQ(WritesTo(press, kPressControl), (std::vector<uint16_t>{1, 6}));

    // Mill comes back: it gets the stop it was sent, never the run.
    udp.Drive().ClearFaults();
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 0; }));
    Fence(mill);
    EXPECT_EQ(WritesTo(mill, kMillControl), (std::vector<uint16_t>{6}));

    // With Mill alone ticked and off line again, a run is refused outright.
    udp.Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 1; }));
    Tick({mill});
    boxes.Clear();
    Click(1046);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CViewControl_str21"));
    udp.Drive().ClearFaults();
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 0; }));
    Fence(mill);
    EXPECT_EQ(WritesTo(mill, kMillControl), (std::vector<uint16_t>{6}));
}

TEST_F(RunControlPanelTest, AStopThatFailsIsSentOnceMoreAndADriveWithoutLinkIsNamed)
{
    Tick({press, mill});
    // Mill refuses the first stop: it is sent again.
    udp.Drive().AddFault({drivesim::FaultKind::Exception, 4, 1, 6});
    Click(1048);
    EXPECT_TRUE(WaitUntil([&] { return WritesTo(mill, kMillControl).size() == 2; }));
    Fence(mill);
    EXPECT_EQ(WritesTo(mill, kMillControl), (std::vector<uint16_t>{5, 5}));
    EXPECT_EQ(boxes.Count(), 0u);

    // Without a link Mill cannot be reached: Press stops, Mill is named.
    Tick({mill});
    Click(1139);
    ASSERT_TRUE(WaitUntil([&] { return mill->m_pCommuManage.load() == nullptr; }));
    Tick({press, mill});
    ClearWrites();
    Click(1047);
    EXPECT_TRUE(WaitWrite(press, kPressControl, 6));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CViewControl_str24"), QStringLiteral("Mill")));
}

// ---- jog ------------------------------------------------------------------------

TEST_F(RunControlPanelTest, Kq6600JogRunsWhileTheButtonIsHeld)
{
    Tick({press, mill});
    panel->m_pMachine = press; // the current drive's model decides
    QPushButton *jog = Button(1043);
    const QPoint centre = jog->rect().center();
    QTest::mousePress(jog, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(WaitWrite(press, kPressControl, 3));
    EXPECT_TRUE(WaitWrite(mill, kMillControl, 3));
    // The pointer leaving and coming back stops nothing.
    QTest::mouseMove(jog, QPoint(-50, -50));
    QTest::mouseMove(jog, centre);
    Fence(press);
    EXPECT_EQ(WritesTo(press, kPressControl), (std::vector<uint16_t>{3}));
    // Released elsewhere: the stop goes to both.
    QTest::mouseRelease(jog, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
    EXPECT_TRUE(WaitWrite(press, kPressControl, 8));
    EXPECT_TRUE(WaitWrite(mill, kMillControl, 8));
    Fence(press);
    Fence(mill);
    EXPECT_EQ(WritesTo(press, kPressControl), (std::vector<uint16_t>{3, 8}));
    EXPECT_EQ(WritesTo(mill, kMillControl), (std::vector<uint16_t>{3, 8}));

    // Reverse jog held while the window loses the focus: it stops.
    ClearWrites();
    QTest::mousePress(Button(1044), Qt::LeftButton, Qt::NoModifier, Button(1044)->rect().center());
    EXPECT_TRUE(WaitWrite(press, kPressControl, 4));
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(WaitWrite(press, kPressControl, 8));
    EXPECT_TRUE(WaitWrite(mill, kMillControl, 8));
    QTest::mouseRelease(Button(1044), Qt::LeftButton);
    Fence(press);
    EXPECT_EQ(WritesTo(press, kPressControl), (std::vector<uint16_t>{4, 8}));
    EXPECT_EQ(boxes.Count(), 0u);

    // Held while the project closes, and the panel and the drives with it:
    // the stop still leaves first.
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    ClearWrites();
    QTest::mousePress(Button(1043), Qt::LeftButton, Qt::NoModifier, Button(1043)->rect().center());
    EXPECT_TRUE(WaitWrite(press, kPressControl, 3));
    // The line is busy with slow reads, so the stop has to wait its turn.
    drivesim::SimDrive &pressSim = Sim(press);
    pressSim.AddFault({drivesim::FaultKind::Late, 200, -1, 3});
    ASSERT_TRUE(pressSim.WaitForRequests(pressSim.RequestCount() + 2, 5s));
    ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE));
    EXPECT_EQ(g_pViewControl, nullptr);
    EXPECT_EQ(Values(pressSim.Writes().To(kPressControl)), (std::vector<uint16_t>{3, 8}));
}

TEST_F(RunControlPanelTest, OtherModelsJogOneClickAtATime)
{
    frame->SetActiveMachine(mill);
    EXPECT_EQ(panel->m_pMachine, mill);
    EXPECT_EQ(panel->CheckedDrives(), std::vector<CMachine *>{mill});
    Click(1044);
    EXPECT_TRUE(WaitWrite(mill, kMillControl, 8));
    Fence(mill);
    const auto writes = Sim(mill).Writes().To(kMillControl);
    ASSERT_EQ(Values(writes), (std::vector<uint16_t>{4, 8}));
    EXPECT_LE(writes[0].time, writes[1].time);
    // Pressing and holding does nothing more.
    ClearWrites();
    QTest::mousePress(Button(1043), Qt::LeftButton);
    Fence(mill);
    EXPECT_TRUE(WritesTo(mill, kMillControl).empty());
    QTest::mouseRelease(Button(1043), Qt::LeftButton);
    EXPECT_TRUE(WaitWrite(mill, kMillControl, 3));
    EXPECT_TRUE(WaitWrite(mill, kMillControl, 8));
}

// ---- KQ6600 bypass cabinets and control channel ------------------------------------

TEST_F(RunControlPanelTest, BypassGoesToTheChosenCabinetAndNeedsOne)
{
    Tick({press});
    ASSERT_TRUE(WaitUntil([&] { return Combo(1092)->count() == 3; }));
    EXPECT_EQ(Combo(1092)->itemText(2), FormatText(Lang("IDS_CViewControl_str15"), 2, 2));
    Combo(1092)->setCurrentIndex(2);
    Click(1222); // line to converter 2
    EXPECT_TRUE(WaitWrite(press, 0x2001, 0x0207));
    Click(1223); // converter 1
    EXPECT_TRUE(WaitWrite(press, 0x2001, 0x0201));
    EXPECT_EQ(boxes.Count(), 0u);

    Combo(1092)->setCurrentIndex(-1);
    Click(1222);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CViewControl_str25"));
    Fence(press);
    EXPECT_EQ(WritesTo(press, 0x2001), (std::vector<uint16_t>{0x0207, 0x0201}));

    // Another layout shown: Press reporting its cabinets leaves the list hidden.
    Tick({mill});
    ASSERT_FALSE(GetDlgItem(panel, 1092)->isVisible());
    SendMessage(frame->GetSafeHwnd(), WM_MACHINE_CABINET_COUNT, reinterpret_cast<WPARAM>(press), 1);
    EXPECT_FALSE(GetDlgItem(panel, 1092)->isVisible());
}

TEST_F(RunControlPanelTest, ControlChannelIsWrittenOnlyOnTheOperatorsChoice)
{
    Tick({press});
    QComboBox *channel = Combo(1089);
    ASSERT_EQ(channel->count(), 4);
    // The drive reports channel 2: the list follows, nothing is written back.
    line.FindDrive(1)->Registers().Set(1, 2);
    ASSERT_TRUE(WaitUntil([&] { return channel->currentIndex() == 2; }));
    Fence(press);
    EXPECT_TRUE(WritesTo(press, 1).empty());
    // The operator picks the next entry.
    channel->setFocus();
    QTest::keyClick(channel, Qt::Key_Down);
    EXPECT_TRUE(WaitWrite(press, 1, 3));
    Fence(press);
    EXPECT_EQ(WritesTo(press, 1), std::vector<uint16_t>{3});
}

TEST_F(RunControlPanelTest, Kq6600StatusLinesOnAClick)
{
    const uint16_t words[4] = {1, 0, 0, 0};
    drivesim::SetDemoAlarmHandle(line.FindDrive(1)->Registers(), words);
    ASSERT_TRUE(WaitUntil([&] { return press->m_AlarmHandleWords[0] == 1; }));
    Tick({mill});
    Tick({press});
    EXPECT_EQ(Text(1216), Lang("IDS_CMainFrame_str32") + press->GetRunStateText());
    EXPECT_EQ(Text(1218), Lang("IDS_CFormviewAlarmHandle_str8"));
    EXPECT_TRUE(panel->m_bAlarmHighlight);
    GetDlgItem(panel, 1218)->repaint();
    EXPECT_EQ(GetDlgItem(panel, 1218)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// ---- the reference value -------------------------------------------------------

TEST_F(RunControlPanelTest, ReferenceValueIsEnteredCheckedAndWrittenToTheUdpRegister)
{
    Tick({mill});
    QComboBox *variables = Combo(1037);
    ASSERT_EQ(variables->count(), 4);
    EXPECT_FALSE(Button(1175)->isEnabled()); // no variable chosen yet
    variables->setFocus();
    variables->setCurrentIndex(1);
    QTest::keyClick(variables, Qt::Key_Down); // PID reference
    ASSERT_EQ(variables->currentIndex(), 2);
    EXPECT_TRUE(Button(1175)->isEnabled());

    OnNextModal<CDlgSetHex>([](CDlgSetHex *dlg) {
        auto *dec = qobject_cast<QLineEdit *>(GetDlgItem(dlg, CDlgSetHex::IDC_DEC));
        dec->selectAll();
        QTest::keyClicks(dec, "12.34");
        QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(dlg, IDOK)), Qt::LeftButton);
    });
    Click(1175);
    EXPECT_EQ(Text(1038), "12.34");
    Click(1039);
    EXPECT_TRUE(WaitWrite(mill, 0x2204, 123));
    Fence(mill);
    EXPECT_TRUE(WritesTo(mill, 0x2004).empty()); // the serial register stays untouched

    // The rest by text; each row: variable, text, register, word or a refusal.
    const struct {
        int variable;
        const char *text;
        int reg;
        int word; // -1: refused with the rejected-value text
    } cases[] = {
        {2, "150", 0x2204, -1},
        {1, "-12.5", 0x2203, 0xFF83},
        {3, "255", 0x2205, 255},
        {3, "5000", 0x2205, -1},
        {0, "40", 0x2202, 4000},  // below P00.03, read from the drive
        {0, "60", 0x2202, -1},    // above it
    };
    for (const auto &c : cases) {
        variables->setCurrentIndex(c.variable);
        panel->OnSelectVariable();
        SetWindowText(GetDlgItem(panel, 1038), QString::fromLatin1(c.text));
        boxes.Clear();
        ClearWrites();
        Click(1039);
        if (c.word >= 0) {
            EXPECT_TRUE(WaitWrite(mill, uint32_t(c.reg), uint16_t(c.word))) << c.text;
            EXPECT_EQ(boxes.Count(), 0u) << c.text;
        } else {
            ASSERT_TRUE(WaitUntil([&] { return boxes.Count() > 0; })) << c.text;
            EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str27")) << c.text;
        }
        Fence(mill);
        EXPECT_EQ(WritesTo(mill, uint32_t(c.reg)).size(), c.word >= 0 ? 1u : 0u) << c.text;
    }

    // Nothing entered: the set button says so.
    SetWindowText(GetDlgItem(panel, 1038), QString());
    boxes.Clear();
    Click(1039);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CViewControl_str11"));
}

// Every demo model's variables, entered through the value entry as the
// operator does: a value inside the limit is written; one outside is refused
// by the entry where the limit is a number, and at Set where it names a code
// (the KQ900's frequency reference goes up to P00.03, 50.00 Hz).
TEST_F(RunControlPanelTest, EveryDemoModelsVariablesTakeAValueInsideTheirLimits)
{
    drivesim::SimDrive &rectifierSim = line.AddDrive(2);
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900RECTIFIER", rectifierSim.Registers()));
    drivesim::SimDrive &pumpSim = line.AddDrive(3);
    ASSERT_TRUE(drivesim::LoadDriveModel("LZR195", pumpSim.Registers()));
    const tagConverterInfo rectifierRecord = NamedRecord(SerialRecord(3, 2), "Rectifier", "KQ900RECTIFIER");
    const tagConverterInfo pumpRecord = NamedRecord(SerialRecord(3, 3), "Pump", "LZR195");
    ASSERT_TRUE(g_ProjectManage.AddMachine(&rectifierRecord));
    ASSERT_TRUE(g_ProjectManage.AddMachine(&pumpRecord));
    CMachine *rectifier = g_ProjectManage.GetMachineAt(2);
    CMachine *pump = g_ProjectManage.GetMachineAt(3);
    ASSERT_TRUE(WaitUntil([&] { return rectifier->m_nLinkState == 0 && pump->m_nLinkState == 0; }));
    ASSERT_EQ(panel->m_hItems.size(), 4u);

    enum { Written, RefusedByEntry, RefusedAtSet };
    const struct {
        CMachine *drive;
        int variable;
        const char *text;
        uint32_t reg;
        int word; // when written
        int outcome;
    } cases[] = {
        {mill, 0, "25.55", 0x2202, 2555, Written},
        {mill, 0, "50", 0x2202, 5000, Written},
        {mill, 0, "50.01", 0x2202, 0, RefusedAtSet},
        {mill, 1, "-200", 0x2203, 0xF830, Written},
        {mill, 1, "200.1", 0x2203, 0, RefusedByEntry},
        {mill, 2, "99.9", 0x2204, 999, Written},
        {mill, 2, "-0.1", 0x2204, 0, RefusedByEntry},
        {mill, 3, "4095", 0x2205, 4095, Written},
        {mill, 3, "4096", 0x2205, 0, RefusedByEntry},
        {rectifier, 0, "1050", 0x2002, 1050, Written},
        {rectifier, 0, "599", 0x2002, 0, RefusedByEntry},
        {rectifier, 1, "-55.5", 0x2003, 0xFDD5, Written},
        {rectifier, 1, "100.5", 0x2003, 0, RefusedByEntry},
        {pump, 0, "599.99", 0x2002, 59999, Written},
        {pump, 0, "600.01", 0x2002, 0, RefusedByEntry},
        {pump, 1, "12.5", 0x2003, 125, Written},
        {pump, 1, "-200.5", 0x2003, 0, RefusedByEntry},
        {pump, 2, "0", 0x2004, 0, Written},
        {pump, 2, "100.1", 0x2004, 0, RefusedByEntry},
    };
    // The table covers every variable of each model.
    for (CMachine *m : {mill, rectifier, pump}) {
        const int count = int(VariableNames(m->m_pConfigTables).size());
        for (int v = 0; v < count; ++v) {
            EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                    [&](const auto &c) { return c.drive == m && c.variable == v && c.outcome == Written; }))
                << m->GetModelName().toStdString() << " variable " << v;
        }
    }

    for (const auto &c : cases) {
        const std::string what = c.drive->GetModelName().toStdString() + " " + c.text;
        Tick({c.drive});
        QComboBox *variables = Combo(1037);
        variables->setCurrentIndex(c.variable);
        panel->OnSelectVariable();
        SetWindowText(GetDlgItem(panel, 1038), QString());
        boxes.Clear();
        Sim(c.drive).Writes().Clear();
        bool entryStayedOpen = false;
        OnNextModal<CDlgSetHex>([&](CDlgSetHex *dlg) {
            auto *dec = qobject_cast<QLineEdit *>(GetDlgItem(dlg, CDlgSetHex::IDC_DEC));
            dec->selectAll();
            QTest::keyClicks(dec, QString::fromLatin1(c.text));
            QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(dlg, IDOK)), Qt::LeftButton);
            entryStayedOpen = dlg->isVisible();
            if (entryStayedOpen)
                dlg->reject();
        });
        Click(1175);
        if (c.outcome == RefusedByEntry) {
            EXPECT_TRUE(entryStayedOpen) << what;
            EXPECT_EQ(boxes.LastText(), Lang("IDS_CDlgHex_str2")) << what;
            EXPECT_EQ(Text(1038), "") << what;
            continue;
        }
        ASSERT_FALSE(entryStayedOpen) << what;
        ASSERT_EQ(Text(1038), c.text) << what;
        Click(1039);
        if (c.outcome == Written) {
            EXPECT_TRUE(WaitWrite(c.drive, c.reg, uint16_t(c.word))) << what;
            EXPECT_EQ(boxes.Count(), 0u) << what;
        } else {
            ASSERT_TRUE(WaitUntil([&] { return boxes.Count() > 0; })) << what;
            EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str27")) << what;
        }
        Fence(c.drive);
        EXPECT_EQ(Sim(c.drive).Writes().To(c.reg).size(), c.outcome == Written ? 1u : 0u) << what;
    }
}

// ---- link commands and the upload ------------------------------------------------

TEST_F(RunControlPanelTest, DisconnectConnectAndTheLinkSettingsDialog)
{
    Tick({mill});
    Click(1139);
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 1 && !mill->m_pCommuManage.load(); }));
    EXPECT_EQ(press->m_nLinkState, 0);
    Click(1138);
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 0; }));

    bool shown = false;
    OnNextModal<CDlgSetCommu>([&](CDlgSetCommu *dlg) {
        shown = dlg->m_pMachine == mill;
        dlg->reject();
    });
    Click(1176);
    EXPECT_TRUE(shown);
}

TEST_F(RunControlPanelTest, UploadReadsEveryBlockWithItsProgress)
{
    bool sawProgress = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { sawProgress |= panel->m_pProgress != nullptr; });
    probe.start(5);
    EXPECT_TRUE(panel->UploadAllParameters(mill));
    probe.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(panel->m_pProgress, nullptr);
    const auto results = mill->GetTransferResults();
    ASSERT_FALSE(results.empty());
    for (const tagDownResult &r : results)
        EXPECT_TRUE(r.bOk && r.bAnswered) << r.nRegister;

    // Nothing to read without a link: false at once, no dialog.
    mill->Disconnect();
    EXPECT_FALSE(panel->UploadAllParameters(mill));
    EXPECT_FALSE(panel->UploadAllParameters(nullptr));
}

} // namespace
