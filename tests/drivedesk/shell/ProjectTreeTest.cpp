// The project tree over the demo model tables: the nodes of each model, the
// group nodes and the hidden mode, removal, state suffixes, double clicks and
// the selection of the parameter-edit node.
#include "CProjectView.h"
#include "CReadExcelConfigure.h"
#include "CStartupLoadUi.h"
#include "CViewTree.h"
#include "LanguageText.h"
#include "ProjectTree.h"
#include "SharedMessages.h"
#include "ShellAppSupport.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

// The model tables are loaded once for the whole suite, while the application, project and view
// are new for each test. Tests add fake drives to the project, build the tree from it, and look at
// the view's records, whose hItem array holds one tree item per slot and null where the drive has
// no such node.
class ProjectTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CProgramFolder folder; // setting.ini for the splash
        // The reader is needed only during loading. The tables outlive it, are looked up by model
        // in AddDrive, and go in TearDownTestSuite.
        g_pReadExcelConfigure = new CReadExcelConfigure();
        CStartupLoadUi ui(QStringLiteral(DD_DIST_DIR "/"));
        ASSERT_EQ(LoadConfigTables(QStringLiteral(DD_DIST_DIR "/"), "EN", ui), 0);
        delete g_pReadExcelConfigure;
        g_pReadExcelConfigure = nullptr;
    }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        // The language comes before the view and its nodes, because the tests compare the node
        // texts with the English ones.
        app.ChooseLanguage();
        view = std::make_unique<CProjectView>(QStringLiteral("Project"));
        view->resize(300, 2000);
        view->show();
    }
    void TearDown() override
    {
        // The tree is emptied while its view and the drives still exist. The hidden mode is a
        // global, so a test that left it on would change the group nodes of the next one.
        ClearProjectTree();
        view.reset();
        g_bHiddenParamMode = false;
    }

    // Adds a drive with the tables of its model. A model without a list row gets -1 as its hidden
    // group, which matches no group number.
    CFakeDrive *AddDrive(const QString &name, const QString &model)
    {
        const tagMachineTables *tables = FindMachineConfig(model, QString());
        EXPECT_NE(tables, nullptr) << model.toStdString();
        const tagMachineListItem *row = FindMachineListItem(model);
        return project.Add(name, model, row ? row->nHiddenGroup : -1, tables);
    }
    static int FixedNodes(const tagMachineTreeitem &r)
    {
        int n = 0;
        // Slots below TREE_NODE_GROUP_FIRST are the fixed nodes; those from there on belong to the
        // parameter groups and are not counted.
        for (int slot = 0; slot < TREE_NODE_GROUP_FIRST; ++slot)
            n += r.hItem[slot] != nullptr;
        return n;
    }
    static QStringList ChildTexts(QTreeWidgetItem *item)
    {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }
    // Fetched by position at each use, since a removal moves the later drives down.
    const tagMachineTreeitem &Record(int i) { return view->GetRecords()[i]; }

    // Members are destroyed in reverse order, so the view would go before the project and the
    // application even without TearDown.
    CShellApp app;
    CFakeProject project;
    std::unique_ptr<CProjectView> view;
};

TEST_F(ProjectTreeTest, FixedNodesByModel)
{
    AddDrive("Mill", "KQ6600");
    AddDrive("Fan", "KQ900");
    AddDrive("Pump", "LZR195");
    RebuildProjectTree(&project);
    ASSERT_EQ(view->GetRecords().size(), 3);
    // KQ6600 fills every fixed slot: the drive node, its ten children and the two nodes under
    // "Parameters" make 13. KQ900 lacks only the alarm handling node, hence 12.
    EXPECT_EQ(FixedNodes(Record(0)), 13);
    EXPECT_EQ(FixedNodes(Record(1)), 12);
    EXPECT_EQ(Record(1).hItem[TREE_NODE_ALARM_HANDLE], nullptr);
    EXPECT_EQ(FixedNodes(Record(2)), 11);

    QTreeWidgetItem *root = view->GetProjectNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Plant A"));
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_EQ(ChildTexts(root), (QStringList{"Mill", "Fan", "Pump"}));
    EXPECT_EQ(ChildTexts(Record(0).hItem[TREE_NODE_DRIVE]),
              (QStringList{"Parameters", "Watched Parameters", "Run-time Values", "Status of All Drives", "Live Alarms",
                           "State History", "Fault History", "Run Control", "Alarm Handling", "Power Units"}));
    QTreeWidgetItem *params = Record(2).hItem[TREE_NODE_PARAMS];
    EXPECT_EQ(params->child(0)->text(0), QStringLiteral("Parameter Edit"));
    EXPECT_EQ(params->child(1)->text(0), QStringLiteral("Modified Parameters"));
    EXPECT_TRUE(Record(0).hItem[TREE_NODE_DRIVE]->isExpanded());
}

TEST_F(ProjectTreeTest, GroupNodesSkipEmptyAndHiddenGroupsUntilHiddenMode)
{
    CFakeDrive *fan = AddDrive("Fan", "KQ900");
    const tagMachineTables *t = fan->GetConfigTables();
    const int hidden = fan->GetHiddenGroup();
    // The hidden group must exist and hold parameters. If it were empty, its node would be missing
    // for that reason and the test would prove nothing about hiding.
    ASSERT_GE(hidden, 0);
    ASSERT_GT(t->groups[hidden].count, 0);
    RebuildProjectTree(&project);

    // Works out from the tables which groups should have a node, then compares both the slots and
    // the order of the children. The two fixed nodes come first, then the groups by number, so
    // group 3 reads "P03 " and its name.
    const auto check = [&](bool hiddenShown) {
        QStringList expected{"Parameter Edit", "Modified Parameters"};
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
            QTreeWidgetItem *node = Record(0).hItem[TREE_NODE_GROUP_FIRST + g];
            const bool wanted = t->groups[g].count > 0 && (g != hidden || hiddenShown);
            EXPECT_EQ(node != nullptr, wanted) << g;
            if (wanted) {
                const QString text = QString::asprintf("P%02d ", g) + FieldText(t->groups[g].szName);
                EXPECT_EQ(node->text(0), text);
                expected << text;
            }
        }
        EXPECT_EQ(ChildTexts(Record(0).hItem[TREE_NODE_PARAMS]), expected);
    };
    check(false);
    g_bHiddenParamMode = true;
    // Rebuilds the group nodes of the tree already shown. Switching on and off again checks that
    // the hidden node is added in its right place and also taken away.
    RebuildProjectTreeGroups();
    check(true);
    g_bHiddenParamMode = false;
    RebuildProjectTreeGroups();
    check(false);
}

TEST_F(ProjectTreeTest, RemovingTheFirstDriveMovesTheSecondToPositionZero)
{
    CFakeDrive *a = AddDrive("A", "KQ900");
    AddDrive("B", "LZR195");
    RebuildProjectTree(&project);
    RemoveProjectTreeDrive(a); // still in the list, as the project calls it
    project.m_Drives.erase(project.m_Drives.begin());
    ASSERT_EQ(view->GetRecords().size(), 1);
    EXPECT_EQ(ChildTexts(view->GetProjectNode()), QStringList{"B"});
    // B was at position 1 before the removal. Selecting one of its nodes must now report position
    // 0, or a double click would address a drive that is no longer there.
    view->GetTree()->setCurrentItem(Record(0).hItem[TREE_NODE_HISTORY_ALARM]);
    // Both start at -1, which is no valid answer, so a value that was never written cannot pass
    // for a result.
    int type = -1, drive = -1;
    ASSERT_TRUE(view->FindSelectedNode(type, drive));
    EXPECT_EQ(type, TREE_NODE_HISTORY_ALARM);
    EXPECT_EQ(drive, 0);
    // A drive the project does not hold changes nothing.
    CFakeDrive stranger("X", "KQ900");
    RemoveProjectTreeDrive(&stranger);
    EXPECT_EQ(view->GetRecords().size(), 1);
}

TEST_F(ProjectTreeTest, DoubleClickTargetsAndProjectNodeOpensNothing)
{
    AddDrive("A", "KQ6600");
    AddDrive("B", "KQ900");
    RebuildProjectTree(&project);
    int type = -1, drive = -1;
    view->GetTree()->setCurrentItem(Record(1).hItem[TREE_NODE_GROUP_FIRST + 3]);
    ASSERT_TRUE(view->FindSelectedNode(type, drive));
    // The type is the slot number: the groups start at 13, so group 3 gives 16.
    EXPECT_EQ(type, 16);
    EXPECT_EQ(drive, 1);
    view->GetTree()->setCurrentItem(Record(0).hItem[TREE_NODE_ALARM_HANDLE]);
    ASSERT_TRUE(view->FindSelectedNode(type, drive));
    EXPECT_EQ(type, TREE_NODE_ALARM_HANDLE);
    EXPECT_EQ(drive, 0);
    view->GetTree()->setCurrentItem(view->GetProjectNode());
    // The project node belongs to no drive, so there is no type or position to report.
    EXPECT_FALSE(view->FindSelectedNode(type, drive));
    view->OpenSelectedNode(); // no frame, no record: nothing happens
}

TEST_F(ProjectTreeTest, LinkAndRunStateSuffixes)
{
    CFakeDrive *d = AddDrive("Fan", "KQ900");
    RebuildProjectTree(&project);
    QTreeWidgetItem *node = Record(0).hItem[TREE_NODE_DRIVE];
    // 0 and 2 have texts of their own; 1 and a value outside the known ones, such as 7, both read
    // as offline.
    const struct {
        int state;
        const char *text;
    } states[] = {{0, "Fan(Online)"}, {2, "Fan(Connecting)"}, {1, "Fan(Offline)"}, {7, "Fan(Offline)"}};
    for (const auto &s : states) {
        UpdateProjectTreeLinkState(d, s.state);
        EXPECT_EQ(node->text(0), QString::fromLatin1(s.text));
    }
    d->m_RunState = "Running";
    // With 0x3001 as the second word the node keeps its text, although the drive would answer
    // "Running"; only the 0x3000 reply below brings the run state in.
    UpdateProjectTreeRunState(d, static_cast<int>(MakeStatusWordsLParam(20, 0x3001)));
    EXPECT_EQ(node->text(0), QStringLiteral("Fan(Offline)"));
    UpdateProjectTreeRunState(d, static_cast<int>(MakeStatusWordsLParam(20, 0x3000)));
    EXPECT_EQ(node->text(0), QStringLiteral("Fan(Running)"));
    // Rebuilding shows the plain name again.
    ClearProjectTree();
    RebuildProjectTree(&project);
    EXPECT_EQ(Record(0).hItem[TREE_NODE_DRIVE]->text(0), QStringLiteral("Fan"));
}

// Status replies come many times a second and mostly repeat the run state:
// its text is made again only when what the node shows may have changed.
TEST_F(ProjectTreeTest, RunStateTextIsMadeAgainOnlyWhenItMayHaveChanged)
{
    CFakeDrive *d = AddDrive("Fan", "KQ900");
    RebuildProjectTree(&project);
    QTreeWidgetItem *node = Record(0).hItem[TREE_NODE_DRIVE];
    // The same reply is used throughout, so a new text can only come from a change in the drive,
    // the node or the language.
    const int first = static_cast<int>(MakeStatusWordsLParam(10, 0x3000));
    d->m_RunStateWords = 1;
    d->m_RunState = "Running";
    UpdateProjectTreeRunState(d, first);
    EXPECT_EQ(node->text(0), QStringLiteral("Fan(Running)"));
    // The fake drive counts how often its text is asked for. The node text alone could not show
    // whether a repeated reply was skipped or did the work again.
    int made = d->m_nRunStateTextMade;
    UpdateProjectTreeRunState(d, first);
    EXPECT_EQ(d->m_nRunStateTextMade, made) << "the same words again";
    EXPECT_EQ(node->text(0), QStringLiteral("Fan(Running)"));

    // The language path is a global that one of the cases changes; it is put back at the end for
    // the tests that follow.
    const QString language = g_LanguageFilePath;
    // The cases build on each other, so their order matters: "Stopped" from the first is still
    // expected in the next two, and the new name "Pump" in the last two. In the second, the words
    // are unchanged but the node reads "Fan(Offline)", so the run state has to be written again.
    const struct {
        const char *what;
        std::function<void()> change;
        const char *text;
    } cases[] = {
        {"other words", [&] { d->m_RunStateWords = 2; d->m_RunState = "Stopped"; }, "Fan(Stopped)"},
        {"the link state wrote the node", [&] { UpdateProjectTreeLinkState(d, 1); }, "Fan(Stopped)"},
        {"another name", [&] { d->m_Name = "Pump"; }, "Pump(Stopped)"},
        {"another language file", [&] { g_LanguageFilePath += "x"; d->m_RunState = "Halt"; }, "Pump(Halt)"},
        {"a drive that cannot say", [&] { d->m_RunStateWords.reset(); }, "Pump(Halt)"},
    };
    for (const auto &c : cases) {
        c.change();
        // Read after the change and before the update, so only the text made by this one update is
        // counted.
        made = d->m_nRunStateTextMade;
        UpdateProjectTreeRunState(d, first);
        EXPECT_EQ(d->m_nRunStateTextMade, made + 1) << c.what;
        EXPECT_EQ(node->text(0), QString::fromLatin1(c.text)) << c.what;
    }
    UpdateProjectTreeRunState(d, first);
    // The count was last read before the final case's update. That update made one text and this
    // repeated reply another, hence two.
    EXPECT_EQ(d->m_nRunStateTextMade, made + 2) << "without words, every reply makes the text";
    g_LanguageFilePath = language;
}

TEST_F(ProjectTreeTest, SameProjectAgainDoesNothingAndNullEmptiesTheTree)
{
    AddDrive("A", "KQ900");
    RebuildProjectTree(&project);
    QTreeWidgetItem *root = view->GetProjectNode();
    RebuildProjectTree(&project);
    // The same item pointer shows that the tree was left as it was, not built again with equal
    // texts.
    EXPECT_EQ(view->GetProjectNode(), root);
    RebuildProjectTree(nullptr);
    EXPECT_EQ(view->GetTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(view->GetRecords().isEmpty());
    // Without a shown project the state updates do nothing.
    UpdateProjectTreeLinkState(project.GetDrive(0), 0);
    RebuildProjectTreeGroups();
}

TEST_F(ProjectTreeTest, SelectParaNodeFindsTheFirstExpandedOne)
{
    AddDrive("A", "KQ900");
    AddDrive("B", "KQ900");
    RebuildProjectTree(&project);
    // Collapsing A's node and expanding B's makes the search pass over the first drive; taking
    // simply the first record would select A's node.
    Record(0).hItem[TREE_NODE_PARAMS]->setExpanded(false);
    Record(1).hItem[TREE_NODE_PARAMS]->setExpanded(true);
    QApplication::processEvents();
    SelectProjectTreeParaNode();
    EXPECT_EQ(view->GetTree()->currentItem(), Record(1).hItem[TREE_NODE_PARA_EDIT]);
    // Nothing expanded: the selection stays.
    Record(1).hItem[TREE_NODE_PARAMS]->setExpanded(false);
    // The project node serves as a marker: with both drives collapsed, any selection made by the
    // call would move away from it.
    view->GetTree()->setCurrentItem(view->GetProjectNode());
    SelectProjectTreeParaNode();
    EXPECT_EQ(view->GetTree()->currentItem(), view->GetProjectNode());
}
