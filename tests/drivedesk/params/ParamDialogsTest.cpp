// The parameter dialogs as a user meets them: the multi-base value dialog
// bit by bit (the word reaching drivesim checked), the drive password
// dialog with matching and mismatching entries, the find dialog of the main
// frame up and down across groups, and the compare with defaults with and
// without reading the drive back first.
#include "ParamViewsFixture.h"

#include "CDlgCompareCode.h"
#include "CDlgFindCode.h"
#include "DialogTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <set>

using namespace pview;
using namespace ptest;

namespace {

using namespace std::chrono_literals;

// KQ900: P04.12 hexadecimal 0 to 63, P00.13 read-only hexadecimal, P15.05
// hexadecimal 0 to 65535 (hidden group); P07.00 the password code, at
// register 1792 on both links.
constexpr int kPasswordRegister = 1792;

class DialogsTest : public ParamViewsTest {
protected:
    static QString Bit(CDlgHex &dlg, int k) { return GetWindowText(GetDlgItem(&dlg, CDlgHex::NewBitId(k))); }
    static bool BitEnabled(CDlgHex &dlg, int k) { return GetDlgItem(&dlg, CDlgHex::NewBitId(k))->isEnabled(); }
    static uint16_t Bits(CDlgHex &dlg)
    {
        uint16_t v = 0;
        for (int k = 0; k < 16; ++k)
            if (Bit(dlg, k) == "1")
                v |= uint16_t(1u << k);
        return v;
    }
    // A dialog of a KQ900 code, shown without a modal loop.
    static void Open(CDlgHex &dlg, int group, int index, uint16_t value)
    {
        dlg.SetInput(value, (group << 16) + index, QStringLiteral("KQ900"), QString());
        dlg.OnInitDialog();
        dlg.show();
        QApplication::processEvents();
    }
    CDlgFindCode *FindDialog() { return qobject_cast<CDlgFindCode *>(frame->m_pFindDlg); }
    // Types the keyword and presses find next.
    void Find(const char *keyword)
    {
        CDlgFindCode *dlg = FindDialog();
        ASSERT_NE(dlg, nullptr);
        EditAt(dlg, CDlgFindCode::IDC_KEYWORD)->setText(QString::fromLatin1(keyword));
        ClickAt(dlg, CDlgFindCode::IDC_FIND);
    }
    static QString FocusedCode()
    {
        CTreeListCtrl &tree = g_pFormviewParaEdit->m_wndTree;
        const HTREEITEM f = tree.GetFocusItem();
        const QString code = tree.GetItemString(f, CODE_COL_CODE);
        return code.isEmpty() ? tree.GetItemString(f, CODE_COL_MARK) : code;
    }
    // The code rows of a compare tree: code, value and default texts.
    static std::vector<QStringList> CodeRows(CTreeListCtrl &tree, int columns)
    {
        std::vector<QStringList> rows;
        for (HTREEITEM g = tree.GetRootItem(); g; g = tree.GetNextSiblingItem(g))
            for (HTREEITEM r = tree.GetChildItem(g); r; r = tree.GetNextSiblingItem(r)) {
                QStringList cells;
                for (int c = 0; c < columns; ++c)
                    cells << tree.GetItemString(r, c);
                rows.push_back(cells);
            }
        return rows;
    }
    static int Roots(CTreeListCtrl &tree)
    {
        int n = 0;
        for (HTREEITEM g = tree.GetRootItem(); g; g = tree.GetNextSiblingItem(g))
            ++n;
        return n;
    }
    // Reads of function codes (KQ900: below register 0x1300) the drive saw.
    static size_t CodeReads(drivesim::SimDrive &sim)
    {
        size_t n = 0;
        for (const auto &r : Requests(sim, 3))
            n += r.reg < 0x1300;
        return n;
    }
};

TEST_F(DialogsTest, TheMultiBaseDialogFollowsTheCodeAndTheTypedValue)
{
    // At most 63: bits 0 to 5, the value as read beside it, never changed.
    {
        CDlgHex dlg;
        Open(dlg, 4, 12, 0x21);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(BitEnabled(dlg, k), k <= 5) << k;
            EXPECT_FALSE(GetDlgItem(&dlg, CDlgHex::OrigBitId(k))->isEnabled()) << k;
        }
        EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CDlgHex::IDC_ORIG_DEC)), "33");
        EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CDlgHex::IDC_ORIG_HEX)), "21");
        EXPECT_EQ(Bits(dlg), 0x21);
        // 64 lies above the maximum: OK says so and the dialog stays.
        QLineEdit *dec = EditAt(&dlg, CDlgHex::IDC_NEW_DEC);
        dec->selectAll();
        QTest::keyClicks(dec, QStringLiteral("64"));
        EXPECT_EQ(dlg.m_nNewValue, 64);
        boxes.Clear();
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CDlgHex_str1")));
        EXPECT_TRUE(dlg.isVisible());
        dec->selectAll();
        QTest::keyClicks(dec, QStringLiteral("33"));
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << "unchanged is fine: the caller does nothing";
    }
    // Read only: shown, never changed.
    {
        CDlgHex dlg;
        Open(dlg, 0, 14, 0x0102);
        for (int k = 0; k < 16; ++k)
            EXPECT_FALSE(BitEnabled(dlg, k)) << k;
        EXPECT_TRUE(EditAt(&dlg, CDlgHex::IDC_NEW_DEC)->isReadOnly());
        EXPECT_TRUE(EditAt(&dlg, CDlgHex::IDC_NEW_HEX)->isReadOnly());
        EXPECT_FALSE(ButtonAt(&dlg, IDOK)->isEnabled());
    }
    // Typed in decimal and hexadecimal: the low 16 bits, both edits in step.
    CDlgHex dlg;
    Open(dlg, 15, 5, 0);
    QLineEdit *dec = EditAt(&dlg, CDlgHex::IDC_NEW_DEC);
    QLineEdit *hex = EditAt(&dlg, CDlgHex::IDC_NEW_HEX);
    dec->selectAll();
    QTest::keyClicks(dec, QStringLiteral("70000"));
    EXPECT_EQ(dlg.m_nNewValue, 4464);
    EXPECT_EQ(dec->text(), "4464");
    EXPECT_EQ(hex->text(), "1170");
    EXPECT_EQ(Bits(dlg), 4464);
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("fgz-f"));
    EXPECT_EQ(hex->text(), "FF");
    EXPECT_EQ(dec->text(), "255");
    EXPECT_EQ(Bits(dlg), 0x00FF);
    // A bit button toggles its bit and rewrites both.
    ClickAt(&dlg, CDlgHex::NewBitId(15));
    EXPECT_EQ(dec->text(), "33023");
    EXPECT_EQ(hex->text(), "80FF");
}

// Bit by bit on the page over UDP: the word written is the bits pressed.
TEST_F(DialogsTest, AHexValueIsWrittenBitByBitFromEveryView)
{
    OpenProject({UdpRecord("Press", "KQ900")});
    auto &sim = udp.Drive();
    CFormViewMould *page = ShowPage(4);
    Key(page->m_wndTree, Qt::Key_F5);
    ASSERT_TRUE(mtest::WaitUntil([&] { return Cell(page->m_wndTree, page->RowItem(12), CODE_COL_VALUE) == "0x0000"; }));
    sim.ClearLog();
    bool shown = false;
    OnNextModal<CDlgHex>([&](CDlgHex *dlg) {
        shown = true;
        for (int k : {0, 3})
            ClickAt(dlg, CDlgHex::NewBitId(k));
        ClickAt(dlg, IDOK);
    });
    Click(page->m_wndTree, page->RowItem(12), CODE_COL_VALUE);
    DoubleClick(page->m_wndTree, page->RowItem(12), CODE_COL_VALUE);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(sim, 6, 1036).empty(); }));
    EXPECT_EQ(Requests(sim, 6, 1036).at(0).data.at(0), 9);
    EXPECT_EQ(Cell(page->m_wndTree, page->RowItem(12), CODE_COL_VALUE), "0x0009");
    EXPECT_EQ(CellBackground(page->m_wndTree, page->RowItem(12), CODE_COL_VALUE), PARAM_EDITED_CELL);
    CTreeListCtrl &log = g_pFormviewModifyPara->m_wndTree;
    ASSERT_EQ(log.GetCount(), 1u);
    EXPECT_EQ(Cell(log, log.GetRowItem(0), 3), "0x0009");
    EXPECT_EQ(Cell(log, log.GetRowItem(0), 4), "0x0000");

    // The watched view opens it too; Cancel writes nothing.
    CFormViewSelectPara *view = ShowWatched();
    view->AddWatchedCode(4, 12);
    view->AddWatchedCode(0, 13);
    shown = false;
    OnNextModal<CDlgHex>([&](CDlgHex *dlg) {
        shown = true;
        EXPECT_EQ(dlg->m_nOrigValue, 9);
        ClickAt(dlg, CDlgHex::NewBitId(1));
        dlg->reject();
    });
    Click(view->m_wndTree, view->RowOfCode(4, 12), CODE_COL_VALUE);
    DoubleClick(view->m_wndTree, view->RowOfCode(4, 12), CODE_COL_VALUE);
    EXPECT_TRUE(shown);
    // A read-only code opens read-only there.
    shown = false;
    OnNextModal<CDlgHex>([&](CDlgHex *dlg) {
        shown = true;
        EXPECT_FALSE(ButtonAt(dlg, IDOK)->isEnabled());
        EXPECT_TRUE(EditAt(dlg, CDlgHex::IDC_NEW_DEC)->isReadOnly());
        dlg->reject();
    });
    Click(view->m_wndTree, view->RowOfCode(0, 13), CODE_COL_VALUE);
    DoubleClick(view->m_wndTree, view->RowOfCode(0, 13), CODE_COL_VALUE);
    EXPECT_TRUE(shown);

    // The tree's multi-base command.
    CFormviewParaEdit *tree = ShowTree();
    tree->OnExpandAll();
    OnNextModal<CDlgHex>([&](CDlgHex *dlg) {
        ClickAt(dlg, CDlgHex::NewBitId(5));
        ClickAt(dlg, IDOK);
    });
    Click(tree->m_wndTree, tree->CodeItem(4, 12), CODE_COL_VALUE);
    ASSERT_TRUE(tree->OnUpdateMultiBase());
    tree->OnMultiBase();
    ASSERT_TRUE(mtest::WaitUntil([&] { return Requests(sim, 6, 1036).size() == 2; }));
    EXPECT_EQ(Requests(sim, 6, 1036).at(1).data.at(0), 41);
    EXPECT_EQ(sim.Registers().Get(1036), 41);
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(view->m_wndTree, view->RowOfCode(4, 12), CODE_COL_VALUE) == "0x0029"; }));
    EXPECT_EQ(CellBackground(view->m_wndTree, view->RowOfCode(4, 12), CODE_COL_VALUE), PARAM_EDITED_CELL);
}

// The password code of the page opens the dialog; the password goes to the
// register of P07.00 and into no change record.
TEST_F(DialogsTest, ThePasswordIsWrittenOnlyWhenBothEntriesMatchAndFit)
{
    OpenProject({UdpRecord("Press", "KQ900"), SerialRecord("Pump", "LZR195")});
    auto &sim = udp.Drive();
    CFormViewMould *page = ShowPage(7);
    sim.ClearLog();
    const auto enter = [](CDlgSetPassWord *dlg, const char *a, const char *b) {
        EditAt(dlg, CDlgSetPassWord::IDC_NEW)->setText(QString::fromLatin1(a));
        EditAt(dlg, CDlgSetPassWord::IDC_CONFIRM)->setText(QString::fromLatin1(b));
        ClickAt(dlg, IDOK);
    };
    std::vector<QString> texts;
    bool stayed = true;
    OnNextModal<CDlgSetPassWord>([&](CDlgSetPassWord *dlg) {
        EXPECT_EQ(EditAt(dlg, CDlgSetPassWord::IDC_NEW)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(EditAt(dlg, CDlgSetPassWord::IDC_CONFIRM)->echoMode(), QLineEdit::Password);
        boxes.Clear();
        enter(dlg, "1234", "1243");
        enter(dlg, "65536", "65536");
        enter(dlg, "99999999999999999999", "99999999999999999999");
        for (const auto &b : boxes.Boxes())
            texts.push_back(b.text);
        stayed = dlg->isVisible();
        enter(dlg, "65535", "65535");
    });
    Click(page->m_wndTree, page->RowItem(0), CODE_COL_VALUE);
    DoubleClick(page->m_wndTree, page->RowItem(0), CODE_COL_VALUE);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(texts, (std::vector<QString>{GetLangText(QStringLiteral("IDS_CDlgSetPassWord_str1")),
                                           GetLangText(QStringLiteral("IDS_CDlgSetPassWord_str2")),
                                           GetLangText(QStringLiteral("IDS_CDlgSetPassWord_str2"))}));
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(sim, 6, kPasswordRegister).empty(); }));
    QTest::qWait(200);
    const auto writes = Requests(sim, 6);
    ASSERT_EQ(writes.size(), 1u) << "nothing but the one password write";
    EXPECT_EQ(writes[0].reg, uint32_t(kPasswordRegister));
    EXPECT_EQ(writes[0].data.at(0), 65535);
    EXPECT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 0u);
    EXPECT_EQ(Cell(page->m_wndTree, page->RowItem(0), CODE_COL_VALUE), "****");

    // Over the serial line, from the tree: two empty entries write 0.
    frame->SetActiveMachine(Drive(1));
    drivesim::SimDrive &pump = *line.FindDrive(1);
    pump.ClearLog();
    CFormviewParaEdit *tree = ShowTree();
    tree->OnExpandAll();
    OnNextModal<CDlgSetPassWord>([&](CDlgSetPassWord *dlg) { enter(dlg, "", ""); });
    Click(tree->m_wndTree, tree->CodeItem(7, 0), CODE_COL_VALUE);
    DoubleClick(tree->m_wndTree, tree->CodeItem(7, 0), CODE_COL_VALUE);
    const int reg = Drive(1)->GetCodeAddress(7, 0);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(pump, 6, reg).empty(); }));
    EXPECT_EQ(Requests(pump, 6, reg).at(0).data.at(0), 0);
    EXPECT_EQ(Requests(pump, 6).size(), 1u);
    EXPECT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 0u);
    std::vector<ModifyBytes> records;
    EXPECT_FALSE(ReadModifyFile(DriveFolder("Pump") + "/modify.db", &records) && !records.empty());

    // Off line the write cannot be queued: the dialog says so and stays.
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_OFFLINE));
    ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(1)->m_nLinkState == 1; }));
    CDlgSetPassWord dlg;
    dlg.m_pMachine = Drive(1);
    dlg.OnInitDialog();
    dlg.show();
    boxes.Clear();
    enter(&dlg, "12", "12");
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CDlgSetPassWord_str3")));
    EXPECT_TRUE(dlg.isVisible());
}

// Every demo model's password code is its P07.00, a masked code, and no
// motor or bypass setting: the dialog, opened on the code the model list
// names, writes that code's own register.
TEST_F(DialogsTest, EveryDemoModelsPasswordGoesToItsOwnPasswordCode)
{
    const char *models[] = {"LZR195", "KQ6600", "KQ900", "KQ900RECTIFIER"};
    std::vector<tagConverterInfo> records;
    for (int k = 0; k < 4; ++k) {
        const uint8_t station = uint8_t(k + 1);
        if (station > 1) {
            ASSERT_TRUE(drivesim::LoadDriveModel(models[k], line.AddDrive(station).Registers()));
        }
        tagConverterInfo r = SerialRecord(models[k], models[k]);
        r.nStation = station;
        records.push_back(r);
    }
    OpenProject(records);
    for (int k = 0; k < 4; ++k) {
        CMachine *m = Drive(k);
        ASSERT_NE(m->m_pMachineListItem, nullptr) << models[k];
        const int code = m->m_pMachineListItem->nPasswordCode;
        EXPECT_EQ(code, 7 << 8) << models[k];
        const tagFunCode *pw = FindCode(m, code >> 8, code & 0xFF);
        ASSERT_NE(pw, nullptr) << models[k];
        EXPECT_EQ(pw->nDisplayType, 3) << models[k];
        EXPECT_EQ(NameText(*pw), "User password") << models[k];

        frame->SetActiveMachine(m);
        drivesim::SimDrive &sim = *line.FindDrive(uint8_t(k + 1));
        sim.ClearLog();
        CFormviewParaEdit *tree = ShowTree();
        tree->OnExpandAll();
        OnNextModal<CDlgSetPassWord>([](CDlgSetPassWord *dlg) {
            EditAt(dlg, CDlgSetPassWord::IDC_NEW)->setText(QStringLiteral("4321"));
            EditAt(dlg, CDlgSetPassWord::IDC_CONFIRM)->setText(QStringLiteral("4321"));
            ClickAt(dlg, IDOK);
        });
        Click(tree->m_wndTree, tree->CodeItem(code >> 8, code & 0xFF), CODE_COL_VALUE);
        DoubleClick(tree->m_wndTree, tree->CodeItem(code >> 8, code & 0xFF), CODE_COL_VALUE);
        const int reg = m->GetCodeAddress(code >> 8, code & 0xFF);
        ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(sim, 6, reg).empty(); })) << models[k];
        EXPECT_EQ(Requests(sim, 6, reg).at(0).data.at(0), 4321) << models[k];
        EXPECT_EQ(Requests(sim, 6).size(), 1u) << models[k];
    }
}

TEST_F(DialogsTest, FindWalksTheTreeUpAndDownAcrossGroups)
{
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    ShowPage(3);
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_FIND));
    CDlgFindCode *dlg = FindDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(qobject_cast<QRadioButton *>(GetDlgItem(dlg, CDlgFindCode::IDC_DOWN))->isChecked());
    EXPECT_FALSE(dlg->IsSearchUp());

    // From a group page the tree's tab comes first.
    boxes.Clear();
    Find("limit");
    EXPECT_EQ(g_pAllParaTabPane->currentWidget(), g_pFormviewParaEdit);
    EXPECT_EQ(FocusedCode(), "P00.04");
    Find("limit");
    EXPECT_EQ(FocusedCode(), "P00.05");
    Find("limit");
    EXPECT_EQ(FocusedCode(), "P03.07");
    EXPECT_EQ(boxes.Count(), 0u);
    Find("limit");
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str3")));
    EXPECT_EQ(FocusedCode(), "P03.07");

    // Upward, from the change log's tab, which stays; Return searches too.
    g_pAllParaTabPane->setCurrentIndex(g_pAllParaTabPane->GetViewTab(1));
    qobject_cast<QRadioButton *>(GetDlgItem(dlg, CDlgFindCode::IDC_UP))->setChecked(true);
    EXPECT_TRUE(dlg->IsSearchUp());
    QTest::keyClick(EditAt(dlg, CDlgFindCode::IDC_KEYWORD), Qt::Key_Return);
    EXPECT_EQ(g_pAllParaTabPane->currentWidget(), g_pFormviewModifyPara);
    EXPECT_EQ(FocusedCode(), "P00.05");
    Find("limit");
    EXPECT_EQ(FocusedCode(), "P00.04");
    boxes.Clear();
    Find("limit");
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str3")));

    // A code keyword; then a new dialog after Cancel starts empty and goes on
    // from the row found, downward again.
    qobject_cast<QRadioButton *>(GetDlgItem(dlg, CDlgFindCode::IDC_DOWN))->setChecked(true);
    Find("p3.7");
    EXPECT_EQ(FocusedCode(), "P03.07");
    boxes.Clear();
    Find("p3.123");
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str1")));
    ClickAt(dlg, IDCANCEL);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->m_pFindDlg, nullptr);
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_FIND));
    dlg = FindDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(EditAt(dlg, CDlgFindCode::IDC_KEYWORD)->text().isEmpty());
    Find("P03.07");
    EXPECT_EQ(FocusedCode(), "P03.07");
    Find("P03.07");
    EXPECT_EQ(FocusedCode(), "P03.07") << "nothing after it";

    // Upward from the first group node: nothing above it.
    g_pFormviewParaEdit->m_wndTree.SelectCell(g_pFormviewParaEdit->CodeItem(0, -1), 0);
    qobject_cast<QRadioButton *>(GetDlgItem(dlg, CDlgFindCode::IDC_UP))->setChecked(true);
    boxes.Clear();
    Find("time");
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str3")));
}

// Off its defaults in drivesim: P00.03 60.00, P00.09 1, P04.12 0x0005.
TEST_F(DialogsTest, CompareListsExactlyTheCodesOffTheirDefaults)
{
    OpenProject({UdpRecord("Press", "KQ900")});
    auto &sim = udp.Drive();
    CMachine *press = Drive(0);
    ASSERT_TRUE(press->ReadAllCodes());
    ASSERT_TRUE(mtest::WaitUntil([&] { return press->m_Values[4][12] == 0; }));
    sim.Registers().Set(3, 6000);
    sim.Registers().Set(9, 1);
    sim.Registers().Set(1036, 5);
    using Rows = std::vector<QStringList>;
    const Rows differing = {{"P00.03", NameText(*FindCode(press, 0, 3)), "60.00", "50.00"},
                            {"P00.09", NameText(*FindCode(press, 0, 9)), "1", "0"},
                            {"P04.12", NameText(*FindCode(press, 4, 12)), "0x0005", "0x0000"}};
    bool ran = false;
    OnNextModal<CDlgCompareCode>([&](CDlgCompareCode *dlg) {
        ran = true;
        EXPECT_EQ(Roots(dlg->m_ValueTree), Roots(g_pFormviewParaEdit->m_wndTree));
        EXPECT_EQ(Roots(dlg->m_ResultTree), 0);
        // Yes: every parameter read back first, then compared.
        boxes.Clear();
        boxes.QueueAnswer(IDYES);
        ClickAt(dlg, CDlgCompareCode::IDC_COMPARE);
        EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CDlgCompareCode_str5")));
        EXPECT_EQ(CodeRows(dlg->m_ResultTree, 4), differing);
        const Rows values = CodeRows(dlg->m_ValueTree, 3);
        const auto p0003 = std::find_if(values.begin(), values.end(), [](const QStringList &r) { return r[0] == "P00.03"; });
        ASSERT_NE(p0003, values.end());
        EXPECT_EQ(p0003->at(2), "60.00") << "the value tree is copied again after the upload";

        // No: what the tree shows now, the drive not read.
        sim.Registers().Set(7, 500);
        sim.ClearLog();
        boxes.QueueAnswer(IDNO);
        ClickAt(dlg, CDlgCompareCode::IDC_COMPARE);
        EXPECT_EQ(CodeRows(dlg->m_ResultTree, 4), differing);
        EXPECT_EQ(CodeReads(sim), 0u);
        dlg->reject();
    });
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_COMPARE));
    ASSERT_TRUE(ran);

    // Off line: asked first; No compares nothing, Yes the values last read.
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_OFFLINE));
    ASSERT_TRUE(mtest::WaitUntil([&] { return press->m_nLinkState == 1; }));
    ran = false;
    OnNextModal<CDlgCompareCode>([&](CDlgCompareCode *dlg) {
        ran = true;
        boxes.Clear();
        boxes.QueueAnswer(IDNO);
        ClickAt(dlg, CDlgCompareCode::IDC_COMPARE);
        EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CDlgCompareCode_str4")));
        EXPECT_EQ(Roots(dlg->m_ResultTree), 0);
        boxes.QueueAnswer(IDYES);
        ClickAt(dlg, CDlgCompareCode::IDC_COMPARE);
        EXPECT_EQ(CodeRows(dlg->m_ResultTree, 4), differing);
        EXPECT_EQ(Roots(dlg->m_ResultTree), 2) << "groups 0 and 4";
        dlg->reject();
    });
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_COMPARE));
    ASSERT_TRUE(ran);

    // Without a drive in the tree there is nothing to compare.
    g_pFormviewParaEdit->BuildTree(nullptr);
    CDlgCompareCode dlg;
    dlg.OnInitDialog();
    EXPECT_FALSE(ButtonAt(&dlg, CDlgCompareCode::IDC_COMPARE)->isEnabled());
    EXPECT_EQ(Roots(dlg.m_ValueTree), 0);
}

} // namespace
