/*
 * Mirrors the shown project's drives as subtrees and keeps one record of node pointers per drive.
 * Record i belongs to drive i of the project, and the updates find their nodes through that match,
 * so adding and removing must keep both lists in the same order. Link and run state both write the
 * text of the drive node, the later call replacing the earlier. The pane's records, project node
 * and project pointer are shared state that changes together with the tree.
 */
#include "ProjectTree.h"

#include "CProjectView.h"
#include "CViewTree.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "SharedMessages.h"
#include "ShellProject.h"

namespace {

// The position of the drive in the shown project, -1 when it is not there.
int ShownDrivePosition(CShellDrive *pDrive)
{
    if (!g_pProjectView || !g_pProjectView->GetShownProject())
        return -1;
    const int i = g_pProjectView->GetShownProject()->IndexOfDrive(pDrive);
    // A drive already in the project but without a record yet counts as not shown: with 3 records,
    // index 3 gives -1. A negative index passes through.
    return i < g_pProjectView->GetRecords().size() ? i : -1;
}

// Checks nothing; i must come from ShownDrivePosition.
QTreeWidgetItem *DriveNode(int i)
{
    return g_pProjectView->GetRecords()[i].hItem[TREE_NODE_DRIVE];
}

} // namespace

void CProjectView::InsertGroupNodes(tagMachineTreeitem &record, CShellDrive *pDrive)
{
    const tagMachineTables *tables = pDrive->GetConfigTables();
    // The parameter node must exist before the groups, which become its children.
    QTreeWidgetItem *params = record.hItem[TREE_NODE_PARAMS];
    if (!tables || !params)
        return;
    // -1 matches no group, so hidden parameter mode leaves none out.
    const int hidden = g_bHiddenParamMode ? -1 : pDrive->GetHiddenGroup();
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        if (g == hidden || tables->groups[g].count == 0)
            continue;
        // The slot follows the group number, not the count of nodes made: group 3 is always at
        // TREE_NODE_GROUP_FIRST + 3, with a text starting "P03 ".
        record.hItem[TREE_NODE_GROUP_FIRST + g] =
            AppendNode(params, QString::asprintf("P%02d ", g) + FieldText(tables->groups[g].szName), 3);
    }
}

void ClearProjectTree()
{
    if (!g_pProjectView)
        return;
    // The records point at nodes that clear() deletes, so they go too. Forgetting the project lets
    // RebuildProjectTree show the same one again.
    g_pProjectView->m_Records.clear();
    g_pProjectView->m_pTree->clear();
    g_pProjectView->m_hProjectNode = nullptr;
    g_pProjectView->m_pProject = nullptr;
}

void RebuildProjectTree(CShellProject *pProject)
{
    CProjectView *view = g_pProjectView;
    if (!view || pProject == view->m_pProject)
        return;
    view->m_Records.clear();
    view->m_pTree->clear();
    view->m_hProjectNode = nullptr;
    view->m_pProject = pProject;
    if (!pProject)
        return;
    view->m_hProjectNode = view->AppendNode(nullptr, pProject->GetProjectName(), 0);
    QFont bold = view->m_Font;
    bold.setBold(true);
    view->m_hProjectNode->setFont(0, bold);
    // Adding in list order is what makes record i match drive i.
    for (int i = 0; i < pProject->GetDriveCount(); ++i)
        AddProjectTreeDrive(view, pProject->GetDrive(i));
}

void AddProjectTreeDrive(CProjectView *pView, CShellDrive *pDrive)
{
    if (!pView || !pDrive || !pView->m_hProjectNode)
        return;
    tagMachineTreeitem record;
    // h points into the local record, so the nodes set here and those from InsertGroupNodes end up
    // in the same record.
    QTreeWidgetItem **h = record.hItem;
    h[TREE_NODE_DRIVE] = pView->AppendNode(pView->m_hProjectNode, pDrive->GetName(), 5);
    pView->m_hProjectNode->setExpanded(true);
    h[TREE_NODE_PARAMS] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str10"), 1);
    h[TREE_NODE_SELECT_PARA] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str3"), 4);
    h[TREE_NODE_PARA_EDIT] = pView->AppendNode(h[TREE_NODE_PARAMS], GetLangText("IDS_CProjectView_str1"), 2);
    h[TREE_NODE_PARA_MODIFY] = pView->AppendNode(h[TREE_NODE_PARAMS], GetLangText("IDS_CProjectView_str2"), 14);
    // Nodes show in the order they are appended, so the groups come after the two fixed parameter
    // nodes.
    pView->InsertGroupNodes(record, pDrive);
    h[TREE_NODE_RUN_PARAM] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str8"), 7);
    h[TREE_NODE_STATUS] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CProjectView_str3"), 8);
    h[TREE_NODE_ALARM] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str2"), 9);
    h[TREE_NODE_HISTORY_STATUS] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str4"), 10);
    h[TREE_NODE_HISTORY_ALARM] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str5"), 11);
    h[TREE_NODE_CONTROL] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str11"), 13);
    const QString model = pDrive->GetModelName();
    if (model == QLatin1String("KQ6600"))
        h[TREE_NODE_ALARM_HANDLE] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str6"), 9);
    if (model == QLatin1String("KQ6600") || model == QLatin1String("KQ900") ||
        model == QLatin1String("KQ900RECTIFIER"))
        h[TREE_NODE_UNIT] = pView->AppendNode(h[TREE_NODE_DRIVE], GetLangText("IDS_CMainFrame_str7"), 6);
    h[TREE_NODE_DRIVE]->setExpanded(true);
    // Appended at the end, hence the drive must be the project's last or the positions no longer
    // match.
    pView->m_Records.append(record);
}

void RemoveProjectTreeDrive(CShellDrive *pDrive)
{
    const int i = ShownDrivePosition(pDrive);
    if (i < 0)
        return;
    // Deleting the item takes its children along and detaches it from the tree. The record goes
    // next, so that later records move up; the caller must then take the drive out of the
    // project's list to match.
    delete DriveNode(i);
    g_pProjectView->m_Records.removeAt(i);
}

void UpdateProjectTreeLinkState(CShellDrive *pDrive, int nState)
{
    const int i = ShownDrivePosition(pDrive);
    if (i < 0)
        return;
    const char *key = nState == 0   ? "IDS_CFormviewStatus_str3"
                      : nState == 2 ? "IDS_CFormviewAlarm_str6"
                                    : "IDS_CFormviewStatus_str2";
    // This overwrites a run state text. The next UpdateProjectTreeRunState sees that the node's
    // text differs from the one it stored and writes the run state again.
    DriveNode(i)->setText(0, pDrive->GetName() + QLatin1Char('(') + GetLangText(key) + QLatin1Char(')'));
}

void UpdateProjectTreeRunState(CShellDrive *pDrive, int lParam)
{
    // Only the read of the first status words carries the run state.
    if (!pDrive || static_cast<int>(LParamLow16(lParam)) != pDrive->GetFirstStatusRegister())
        return;
    const int i = ShownDrivePosition(pDrive);
    if (i < 0)
        return;
    // Nearly every reply repeats the run state; making its text reads the
    // language file's state, so it is made again only when the words, the
    // language, the name or the node's text changed.
    tagMachineTreeitem &record = g_pProjectView->m_Records[i];
    const std::optional<uint64_t> words = pDrive->GetRunStateWords();
    const QString head = pDrive->GetName() + QLatin1Char('(');
    // Without words the text is made each time. The head check catches a renamed drive, the node
    // text check a link state written in between.
    if (words && words == record.nRunStateWords && record.strRunStateLanguage == g_LanguageFilePath &&
        record.strRunStateText.startsWith(head) && DriveNode(i)->text(0) == record.strRunStateText)
        return;
    const QString text = head + pDrive->GetRunStateText() + QLatin1Char(')');
    if (DriveNode(i)->text(0) != text)
        DriveNode(i)->setText(0, text);
    // Stored even if the node already had this text, so that the next reply with the same words
    // returns early.
    record.strRunStateText = text;
    record.nRunStateWords = words;
    record.strRunStateLanguage = g_LanguageFilePath;
}

void RebuildProjectTreeGroups()
{
    CProjectView *view = g_pProjectView;
    if (!view || !view->m_pProject)
        return;
    for (int i = 0; i < view->m_Records.size(); ++i) {
        CShellDrive *drive = view->m_pProject->GetDrive(i);
        tagMachineTreeitem &record = view->m_Records[i];
        for (int slot = TREE_NODE_GROUP_FIRST; slot < TREE_NODE_COUNT; ++slot) {
            delete record.hItem[slot];
            // InsertGroupNodes leaves the slots of skipped groups alone; a pointer kept here would
            // be deleted a second time on the next rebuild.
            record.hItem[slot] = nullptr;
        }
        if (drive)
            view->InsertGroupNodes(record, drive);
    }
}

void SelectProjectTreeParaNode()
{
    if (!g_pProjectView)
        return;
    CViewTree *tree = g_pProjectView->GetTree();
    // The node is recognised by its text, so this must be the key AddProjectTreeDrive uses for
    // TREE_NODE_PARA_EDIT.
    const QString wanted = GetLangText("IDS_CProjectView_str1");
    const auto search = [&](QTreeWidgetItem *start) -> bool {
        // itemBelow steps through visible rows only, so nodes in collapsed branches are not found.
        for (QTreeWidgetItem *item = start; item; item = tree->itemBelow(item)) {
            if (item->text(0) == wanted) {
                tree->setCurrentItem(item);
                tree->setFocus();
                return true;
            }
        }
        return false;
    };
    // The item at the top edge of the view, which is a lower node when the tree is scrolled.
    // Searching from its first child prefers a match near what the user sees.
    QTreeWidgetItem *top = tree->itemAt(0, 0);
    if (top && top->isExpanded() && top->childCount() > 0 && search(top->child(0)))
        return;
    // Second try from the project node down; in an empty tree the start is null and nothing is
    // selected.
    search(tree->topLevelItem(0));
}
