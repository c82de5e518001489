/*
 * Shows the parameter tree's values next to a list of those that differ from their defaults.
 * Opening the dialog copies codes, names and values from the global parameter tree into the left
 * tree. OnCompare first lets ReadBackFirst settle, by link state and the user's answer, whether to
 * upload or go on, and then walks the parameter tree itself, not the copy. CompareGroup handles
 * one group and fills the right tree. Both trees depend on g_pFormviewParaEdit, which can change
 * while an upload runs.
 */
#include "CDlgCompareCode.h"

#include "CFormviewParaEdit.h"
#include "ParamCompare.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"
#include "ParamCode.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr DWORD kTreeStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x180F;
constexpr DWORD kExtendedStyle = 0xF0000;
constexpr UINT kUserDataSize = 256;
constexpr const char *kHeadings[4] = {"IDS_CDlgCompareCode_str1", "IDS_CDlgCompareCode_str2",
                                      "IDS_CDlgCompareCode_str3", "IDS_CFormviewModifyPara_str6"};
// Cells of the parameter tree the dialog reads.
enum { TREE_GROUP = 0 };

// One runner shared by all dialogs, empty until SetUploadRunner is called. As a function-local
// static it is constructed on first use, whatever the start-up order.
CDlgCompareCode::UploadRunner &Runner()
{
    static CDlgCompareCode::UploadRunner runner;
    return runner;
}

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// The group of a code text "P07.03": the number between its first
// character and its first ".".
int GroupOfCodeText(const QString &text)
{
    // "P07.03" has its dot at 3, so two characters from position 1 give "07" and the result 7.
    // Without a dot the length -1 takes the rest of the text.
    const qsizetype dot = text.indexOf(u'.');
    return TextToInt(QStringView(text).mid(1, dot < 0 ? -1 : dot - 1));
}

} // namespace

CDlgCompareCode::CDlgCompareCode(QWidget *parent) : QDialog(parent), CMessageWnd(this)
{
    setWindowTitle(QStringLiteral("比较"));
    setFixedSize(940, 610);
    // The two placeholders the trees take, then the buttons.
    const QRect places[2] = {QRect(10, 10, 450, 536), QRect(472, 10, 450, 536)};
    const int ids[2] = {IDC_VALUE_PLACE, IDC_RESULT_PLACE};
    // The labels are never shown; CreateTree reads their geometry to position the trees.
    for (int k = 0; k < 2; ++k)
        PlaceDlgControl<QLabel>(this, ids[k], places[k])->hide();
    auto *compare =
        PlaceDlgControl<QPushButton>(this, IDC_COMPARE, QRect(200, 558, 170, 38), QStringLiteral("比较默认值"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise start a comparison.
    compare->setAutoDefault(false);
    auto *cancel = PlaceDlgControl<QPushButton>(this, IDCANCEL, QRect(570, 558, 170, 38), QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    connect(compare, &QPushButton::clicked, this, &CDlgCompareCode::OnCompare);
    connect(cancel, &QPushButton::clicked, this, &CDlgCompareCode::reject);
}

CDlgCompareCode::~CDlgCompareCode()
{
    // The tree windows are taken down here, while the dialog that is their parent still exists.
    m_ValueTree.DestroyWindow();
    m_ResultTree.DestroyWindow();
}

void CDlgCompareCode::SetUploadRunner(UploadRunner runner)
{
    Runner() = std::move(runner);
}

int CDlgCompareCode::DoModal()
{
    // The trees are built before the first exec and only once per dialog object; opening it again
    // keeps their contents.
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgCompareCode::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    CreateValueTree();
    CreateResultTree();
    // Nothing to compare without a drive in the parameter tree.
    if (QWidget *compare = GetDlgItem(this, IDC_COMPARE))
        compare->setEnabled(g_pFormviewParaEdit && g_pFormviewParaEdit->m_pMachine);
}

// Sets up either tree in its placeholder's place. The columns take the first headings of
// kHeadings, so columns must not exceed 4: the value tree uses three, the result tree adds the one
// for the default.
void CDlgCompareCode::CreateTree(CTreeListCtrl &tree, int placeId, int treeId, int columns)
{
    // The window class has to be registered before Create can use it.
    RegisterTreeListClass();
    QWidget *place = GetDlgItem(this, placeId);
    tree.Create(kTreeStyle, place ? place->geometry() : QRect(), this, GetSafeHwnd(), UINT(treeId));
    SetDlgCtrlID(tree.GetWidget(), treeId);
    for (int c = 0; c < columns; ++c)
        tree.InsertColumn(c, Text(kHeadings[c]), -1, 0);
    tree.SetExtendedStyle(0, kExtendedStyle);
    tree.SetUserDataSize(kUserDataSize);
    tree.SetBkColor(1, PARAM_ODD_ROWS);
    tree.SetBkColor(2, PARAM_BACKGROUND);
    tree.SetBkColor(0, PARAM_BACKGROUND);
}

void CDlgCompareCode::CreateValueTree()
{
    CreateTree(m_ValueTree, IDC_VALUE_PLACE, IDC_VALUE_TREE, 3);
    CopyValues();
}

void CDlgCompareCode::CreateResultTree()
{
    // Stays empty until OnCompare fills it.
    CreateTree(m_ResultTree, IDC_RESULT_PLACE, IDC_RESULT_TREE, 4);
}

// Copies the two levels of the parameter tree, groups and their codes, as plain texts. Later
// changes there do not reach the copy, which is why ReadBackFirst calls this again after an
// upload. Rows are appended, so a tree already filled must be emptied first.
void CDlgCompareCode::CopyValues()
{
    if (!g_pFormviewParaEdit)
        return;
    CTreeListCtrl &source = g_pFormviewParaEdit->m_wndTree;
    for (HTREEITEM node = source.GetRootItem(); node; node = source.GetNextSiblingItem(node)) {
        const HTREEITEM group = m_ValueTree.InsertItem(source.GetItemString(node, TREE_GROUP));
        for (HTREEITEM row = source.GetChildItem(node); row; row = source.GetNextSiblingItem(row)) {
            const HTREEITEM copy = m_ValueTree.InsertItem(source.GetItemString(row, CODE_COL_CODE), group);
            m_ValueTree.SetItemText(copy, 1, source.GetItemString(row, CODE_COL_NAME));
            m_ValueTree.SetItemText(copy, 2, source.GetItemString(row, CODE_COL_VALUE));
        }
        // Collapsed after its rows are in, so the dialog opens with just the group lines.
        m_ValueTree.Expand(group, TVE_COLLAPSE);
    }
}

// Returns whether the comparison should go on. At link state 0 the user may decline the upload and
// still compare the values at hand; at 1 or 2 no upload is possible, so declining ends it. Other
// states go on without asking.
bool CDlgCompareCode::ReadBackFirst(CMachine *pMachine)
{
    switch (pMachine->m_nLinkState.load()) {
    case 0:
        if (AfxMessageBox(Text("IDS_CDlgCompareCode_str5"), MB_YESNO, this) != IDYES)
            return true;
        // An unset runner counts as a failed upload and ends the comparison.
        if (!Runner() || !Runner()(pMachine))
            return false;
        // The upload may have changed the values, so the left tree is emptied and copied anew.
        m_ValueTree.DeleteAllItems();
        CopyValues();
        return true;
    case 1:
    case 2: return AfxMessageBox(Text("IDS_CDlgCompareCode_str4"), MB_YESNO, this) == IDYES;
    default: return true;
    }
}

void CDlgCompareCode::OnCompare()
{
    CMachine *pMachine = g_pFormviewParaEdit ? g_pFormviewParaEdit->m_pMachine : nullptr;
    if (!pMachine || !ReadBackFirst(pMachine))
        return;
    // The upload's progress loop may have let the parameter tree go.
    if (!g_pFormviewParaEdit || g_pFormviewParaEdit->m_pMachine != pMachine)
        return;
    // Cleared only once the comparison is certain to run, so a declined question or failed upload
    // leaves the previous result standing.
    m_ResultTree.DeleteAllItems();
    CTreeListCtrl &source = g_pFormviewParaEdit->m_wndTree;
    // Looked up once here and passed down, as the text is the same for each group.
    const QString typeDependent = Text("IDS_TYPE_MACHINE");
    for (HTREEITEM node = source.GetRootItem(); node; node = source.GetNextSiblingItem(node))
        CompareGroup(node, pMachine, typeDependent);
}

void CDlgCompareCode::CompareGroup(HTREEITEM node, CMachine *pMachine, const QString &typeDependent)
{
    CTreeListCtrl &source = g_pFormviewParaEdit->m_wndTree;
    const HTREEITEM first = source.GetChildItem(node);
    if (!first)
        return;
    // The group number is parsed from the first row's code text, so it does not depend on the
    // wording or position of the group line.
    const int group = GroupOfCodeText(source.GetItemString(first, CODE_COL_CODE));
    HTREEITEM resultGroup = 0;
    int k = 0;
    // The tree holds a group's codes from index 0 without gaps.
    for (HTREEITEM row = first; row; row = source.GetNextSiblingItem(row), ++k) {
        const tagFunCode *code = FindCode(pMachine, group, k);
        const QString value = source.GetItemString(row, CODE_COL_VALUE);
        const QString def = source.GetItemString(row, CODE_COL_DEFAULT);
        // The loop header advances k, so a skipped row still counts and the next one keeps its
        // code index.
        if (!code || !CodeDiffersFromDefault(*code, value, def, typeDependent))
            continue;
        // The group line is created at its first difference, so groups without one do not appear
        // in the result.
        if (!resultGroup) {
            resultGroup = m_ResultTree.InsertItem(source.GetItemString(node, TREE_GROUP));
            m_ResultTree.Expand(resultGroup, TVE_COLLAPSE);
        }
        const HTREEITEM item = m_ResultTree.InsertItem(source.GetItemString(row, CODE_COL_CODE), resultGroup);
        m_ResultTree.SetItemText(item, 1, source.GetItemString(row, CODE_COL_NAME));
        // The current value goes through CompareValueText with its code, while the default is
        // shown exactly as the parameter tree has it.
        m_ResultTree.SetItemText(item, 2, CompareValueText(*code, value));
        m_ResultTree.SetItemText(item, 3, def);
    }
}
