// The project pane: the open project as a tree, one subtree per drive with
// the nodes of its views and one node per function-code group.
#pragma once

#include <QDockWidget>
#include <QFont>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class CShellDrive;
class CShellProject;
class CViewTree;
class QTreeWidgetItem;

// Node types (slots of a drive's record); 13 + g is the node of group g.
enum enProjectTreeNode {
    TREE_NODE_DRIVE = 0,
    TREE_NODE_PARAMS = 1,
    TREE_NODE_PARA_EDIT = 2,
    TREE_NODE_PARA_MODIFY = 3,
    TREE_NODE_SELECT_PARA = 4,
    TREE_NODE_RUN_PARAM = 5,
    TREE_NODE_STATUS = 6,
    TREE_NODE_ALARM = 7,
    TREE_NODE_HISTORY_STATUS = 8,
    TREE_NODE_HISTORY_ALARM = 9,
    TREE_NODE_CONTROL = 10,
    TREE_NODE_ALARM_HANDLE = 11,
    TREE_NODE_UNIT = 12,
    TREE_NODE_GROUP_FIRST = 13,
    TREE_NODE_COUNT = 63,
};

// One drive's node handles; null where a node was not created.
struct tagMachineTreeitem {
    QTreeWidgetItem *hItem[TREE_NODE_COUNT] = {};
    // The drive node's run-state text as last written, with the words and
    // the language file it came from.
    QString strRunStateText;
    std::optional<uint64_t> nRunStateWords;
    QString strRunStateLanguage;
};

class CProjectView : public QDockWidget {
    Q_OBJECT
public:
    explicit CProjectView(const QString &caption, QWidget *parent = nullptr);
    ~CProjectView() override;

    CViewTree *GetTree() const { return m_pTree; }
    CShellProject *GetShownProject() const { return m_pProject; }
    QTreeWidgetItem *GetProjectNode() const { return m_hProjectNode; }
    const QList<tagMachineTreeitem> &GetRecords() const { return m_Records; }

    // The selected node's drive position and node type; false for a node in
    // no record (the project node) or no selection.
    bool FindSelectedNode(int &nNodeType, int &nDrive) const;
    // A double click: the main frame shows the node's view.
    void OpenSelectedNode();

private:
    friend void ClearProjectTree();
    friend void RebuildProjectTree(CShellProject *);
    friend void AddProjectTreeDrive(CProjectView *, CShellDrive *);
    friend void RemoveProjectTreeDrive(CShellDrive *);
    friend void UpdateProjectTreeLinkState(CShellDrive *, int);
    friend void UpdateProjectTreeRunState(CShellDrive *, int);
    friend void RebuildProjectTreeGroups();

    void OnCreate();
    void LoadTreeImages();
    QTreeWidgetItem *AppendNode(QTreeWidgetItem *parent, const QString &text, int image);
    void InsertGroupNodes(tagMachineTreeitem &record, CShellDrive *pDrive);

    QFont m_Font;
    CShellProject *m_pProject = nullptr;
    QTreeWidgetItem *m_hProjectNode = nullptr;
    CViewTree *m_pTree = nullptr;
    QList<QIcon> m_Images;
    QList<tagMachineTreeitem> m_Records;
};

extern CProjectView *g_pProjectView;
