// Tooltips and status prompts of the tool bar, by language key.
#include "CMFCToolBarToolTip.h"
#include "CMainFrame.h"
#include "ShellAppSupport.h"
#include "ShellCommands.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QStatusBar>

#include <memory>

// The members' order matters: frame is declared after app and so is destroyed before it. The bar
// pointer is borrowed from the frame and is valid only as long as the frame lives.
class ToolBarToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is chosen before the frame exists, so the texts are in place by the time
        // anything asks for them.
        app.ChooseLanguage();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame(128));
        // Wide enough that no button moves into the overflow menu.
        frame->resize(1600, 900);
        frame->show();
        // Lets the pending show and layout events run, so that the button geometry read by Centre
        // is the final one.
        QApplication::processEvents();
        bar = frame->GetToolBar();
    }
    // Centre of button i of the bar, in the bar's coordinates.
    QPoint Centre(int i) { return bar->widgetForAction(bar->actions()[i])->geometry().center(); }
    QString Message() { return frame->statusBar()->currentMessage(); }

    CShellApp app;
    std::unique_ptr<CMainFrame> frame;
    CMFCToolBarToolTip *bar = nullptr;
};

// The lookup is static and needs no bar. The last three ids have no key and give an empty string
// rather than an error.
TEST(ToolBarTable, KeysOfTheFixedTable)
{
    const struct {
        int id;
        const char *key;
    } cases[] = {
        {134, "IDS_VIEW_CLASSVIEW"}, {223, "IDS_VIEW_HistoryAlarm"}, {32797, "IDS_OSC_TOOL_START_Str"},
        {32813, "IDS_Pro_NEW"},      {32839, "IDS_APP_EXIT"},        {32908, "IDS_OSC_TOOL_COLORSET_Str"},
        {57664, "IDS_MENU_HELP_ABOUT"}, {32837, "IDS_OPERATOR_RESETVIEW"},
        {32854, ""}, {0, ""}, {99999, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CMFCToolBarToolTip::GetCommandTextKey(c.id), QString::fromLatin1(c.key)) << c.id;
}

// Hover indices count the actions of the bar, separators included. A separator therefore becomes
// the hovered entry like a button but clears the message, whereas leaving the bar sets the index
// to -1 and brings back the idle text.
TEST_F(ToolBarToolTipTest, HoverPromptsAndSeparatorEmptiesAndLeaveShowsIdle)
{
    // Button 5 is new project, 4 a separator.
    bar->OnMouseMove(Centre(5));
    EXPECT_EQ(bar->GetHoveredButton(), 5);
    EXPECT_EQ(Message(), QStringLiteral("&New Project..."));
    bar->OnMouseMove(Centre(4));
    EXPECT_EQ(bar->GetHoveredButton(), 4);
    EXPECT_TRUE(Message().isEmpty());
    bar->OnMouseMove(QPoint(bar->width() - 2, bar->height() / 2));
    bar->OnMouseLeave();
    EXPECT_EQ(bar->GetHoveredButton(), -1);
    EXPECT_EQ(Message(), QStringLiteral("Ready"));
}

// The spy is attached after SetUp, so messages from loading the frame are not counted. All three
// points lie within button 0, and only the first may change the status bar.
TEST_F(ToolBarToolTipTest, MovingWithinOneButtonSetsThePromptOnce)
{
    QSignalSpy spy(frame->statusBar(), &QStatusBar::messageChanged);
    const QPoint c = Centre(0);
    bar->OnMouseMove(c);
    bar->OnMouseMove(c + QPoint(1, 0));
    bar->OnMouseMove(c + QPoint(0, 1));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(Message(), QStringLiteral("Add Drive..."));
}

TEST_F(ToolBarToolTipTest, ExitButtonHasTooltipButNoPrompt)
{
    // Exit is taken as the last action; the assertion on its command id stops the test if the
    // order of the buttons changes.
    const int exit = static_cast<int>(bar->actions().size()) - 1;
    ASSERT_EQ(CMFCToolBarToolTip::GetCommandId(bar->actions()[exit]), ID_APP_EXIT_PROGRAM);
    bar->OnMouseMove(Centre(exit));
    EXPECT_TRUE(Message().isEmpty());
    // A non-empty start value proves that the tooltip call overwrites the string passed in.
    QString tip = QStringLiteral("as given");
    EXPECT_TRUE(bar->OnUserToolTip(ID_APP_EXIT_PROGRAM, tip));
    EXPECT_EQ(tip, QStringLiteral("Exit"));
}

// OnUserToolTip hands its text out twice, through the reference and as the status message. For
// 32854, which has no key in the fixed table, it still returns true but leaves the caller's string
// as it was.
TEST_F(ToolBarToolTipTest, TooltipOfACommandAlsoGoesToTheStatusBar)
{
    QString tip;
    EXPECT_TRUE(bar->OnUserToolTip(ID_FUNCCODE_FIND, tip));
    EXPECT_EQ(tip, QStringLiteral("Find Function Code..."));
    EXPECT_EQ(Message(), tip);
    QString other = QStringLiteral("kept");
    EXPECT_TRUE(bar->OnUserToolTip(32854, other));
    EXPECT_EQ(other, QStringLiteral("kept"));
}

// Works without the fixture, because the language file must be written before ChooseLanguage runs.
// The file holds one key only: a command whose key is absent from it gets the text "Not Found",
// while the one present gets its own.
TEST(ToolBarLanguage, MissingKeyShowsNotFound)
{
    CShellApp app;
    app.Folder().Write("Language/English.ini", "[String]\nIDS_Pro_NEW=New\n");
    app.ChooseLanguage();
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    QString tip;
    frame.GetToolBar()->OnUserToolTip(ID_PRO_OPEN, tip);
    EXPECT_EQ(tip, QStringLiteral("Not Found"));
    frame.GetToolBar()->OnUserToolTip(ID_PRO_NEW, tip);
    EXPECT_EQ(tip, QStringLiteral("New"));
}

// The lower bounds swap with the orientation: at least 40 along the bar and 16 across it. The bar
// has no frame and no actions here, so the bounds hold for an empty bar too.
TEST(ToolBarSize, MinimumSizeByOrientation)
{
    CMFCToolBarToolTip bar;
    bar.setOrientation(Qt::Horizontal);
    EXPECT_GE(bar.minimumSizeHint().width(), 40);
    EXPECT_GE(bar.minimumSizeHint().height(), 16);
    bar.setOrientation(Qt::Vertical);
    EXPECT_GE(bar.minimumSizeHint().width(), 16);
    EXPECT_GE(bar.minimumSizeHint().height(), 40);
}
