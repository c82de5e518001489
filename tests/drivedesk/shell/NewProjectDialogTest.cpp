/*
 * Fills in the new-project dialog and presses its buttons as a user would, then checks the answer.
 * A test puts the name into edit 1158 and the folder into edit 1159, clicks a button by its ID,
 * and reads the outcome from the dialog's result, the boxes caught and the files on disk. The
 * CMessageBoxCatcher stands before the click, because a refusal or question comes up during it. A
 * refused entry leaves the dialog shown with result 0, so the same dialog can be clicked again
 * after a correction or another answer.
 */
#include "CMessageBoxCatcher.h"
#include "CNewProjectDlg.h"
#include "DialogTestSupport.h"
#include "CProgramFolder.h"
#include "TextFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cerrno>
#include <cstring>

namespace {

TEST(IsValidFileNameTest, RefusesWhatCouldLeaveTheFolderOrBreakTheFile)
{
    struct {
        const char *name;
        bool valid;
    } cases[] = {
        {"Site A", true}, {"Pump.2", true}, {"line-3", true}, {"  padded  ", true},
        {"a,b", false}, {"a\\b", false}, {"a/b", false}, {"a:b", false}, {"a*b", false},
        {"a?b", false}, {"a\"b", false}, {"a<b", false}, {"a>b", false}, {"a|b", false},
        {"", false}, {"   ", false}, {".", false}, {"..", false}, {". .", false}, {"a\tb", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidFileName(QString::fromUtf8(c.name)), c.valid) << c.name;
    EXPECT_TRUE(IsValidFileName(QString::fromUtf8("Насос")));
    // None of these 300 letters is forbidden, so only the length can refuse the name.
    EXPECT_FALSE(IsValidFileName(QString(300, QLatin1Char('x'))));
    // 0x7F is a control character above the printable ASCII range; a check for codes below the
    // space alone would let it through.
    EXPECT_FALSE(IsValidFileName(QStringLiteral("a") + QChar(0x7F)));
}

// Each test gets its own program folder and an empty parent folder. QTemporaryDir removes the
// parent with whatever was made in it, so no project of one test exists in the next.
class NewProjectDialogTest : public ::testing::Test {
protected:
    CProgramFolder m_Folder;
    QTemporaryDir m_Parent;
};

TEST_F(NewProjectDialogTest, OpensWithDemoAndTheTexts)
{
    CNewProjectDlg dlg;
    // Later tests set only the folder and count on this default, which makes their project
    // "Demo/Demo.vkx".
    EXPECT_EQ(EditAt(&dlg, 1158)->text(), "Demo");
    EXPECT_FALSE(EditAt(&dlg, 1159)->text().isEmpty());
    EXPECT_EQ(dlg.windowTitle(), Lang("IDD419_Title"));
    // The text key is built from the control ID, so 1208 must show the text of "IDD419_1208".
    for (int id : {1208, 1209, 1121, IDOK, IDCANCEL})
        EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, id)), GetLangText(QStringLiteral("IDD419_%1").arg(id)));
}

TEST_F(NewProjectDialogTest, NameIsTrimmedAndRefusalsKeepTheDialogOpen)
{
    struct {
        const char *name;
        const char *folder;
        // An empty folder gets the same message as a name of spaces (str4), while a folder of
        // spaces is refused like a relative path (str6).
        const char *key; // null: accepted
    } cases[] = {
        {"  Site A  ", "", "IDS_CNewProjectDlg_str4"},
        {"   ", "/tmp", "IDS_CNewProjectDlg_str4"},
        {"a|b", "/tmp", "IDS_CNewProjectDlg_str3"},
        {"a:b", "/tmp", "IDS_CNewProjectDlg_str3"},
        {"..", "/tmp", "IDS_CNewProjectDlg_str3"},
        {"Demo", "relative/folder", "IDS_CNewProjectDlg_str6"},
        {"Demo", "   ", "IDS_CNewProjectDlg_str6"},
    };
    for (const auto &c : cases) {
        CMessageBoxCatcher boxes;
        CNewProjectDlg dlg;
        dlg.show();
        EditAt(&dlg, 1158)->setText(QString::fromLatin1(c.name));
        EditAt(&dlg, 1159)->setText(QString::fromLatin1(c.folder));
        ClickAt(&dlg, IDOK);
        ASSERT_EQ(boxes.Count(), 1u) << c.name;
        EXPECT_EQ(boxes.LastText(), Lang(c.key)) << c.name << " in " << c.folder;
        EXPECT_TRUE(dlg.isVisible());
    }

    CMessageBoxCatcher boxes;
    CNewProjectDlg dlg;
    dlg.show();
    EditAt(&dlg, 1158)->setText("  Site A  ");
    EditAt(&dlg, 1159)->setText(m_Parent.path());
    ClickAt(&dlg, IDOK);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.GetProjectName(), "Site A");
    // Trimming affects only the name handed out; the edit keeps what was typed.
    EXPECT_EQ(EditAt(&dlg, 1158)->text(), "  Site A  ");
    EXPECT_EQ(dlg.GetProjectFolder(), m_Parent.path());
    EXPECT_EQ(dlg.GetProjectFilePath(), m_Parent.path() + "/Site A/Site A.vkx");
    EXPECT_FALSE(dlg.ReplacesExistingProject());
}

// The name becomes a folder and, with ".vkx", a file: one the file system
// cannot hold is refused as too long, not as holding a forbidden character,
// and before anything is made.
TEST_F(NewProjectDialogTest, ANameTooLongForTheFileSystemIsRefusedAsSuch)
{
    // 251 is what a 255-byte file name leaves once the four bytes of ".vkx" are taken off.
    const QString tooLong = FormatText(Lang("IDS_CNewProjectDlg_str7"), 251);
    const struct {
        // The limit counts bytes: 126 Cyrillic letters take 252 and are refused, while 251 Latin
        // ones just fit. The row of 300 bars breaks both rules and must get the length message.
        // The accepted row has to stay last, because it makes the folder that the refused rows
        // expect to be absent.
        QString name;
        QString refusal; // empty: accepted
    } cases[] = {
        {QString(300, QLatin1Char('x')), tooLong},
        {QString(252, QLatin1Char('x')), tooLong},
        {QString(126, QChar(0x0436)), tooLong},   // 252 bytes in UTF-8
        {QString(300, QLatin1Char('|')), tooLong},
        {QString(251, QLatin1Char('x')), QString()},
    };
    for (const auto &c : cases) {
        const QString folder = m_Parent.filePath("made/later");
        CMessageBoxCatcher boxes;
        CNewProjectDlg dlg;
        dlg.show();
        EditAt(&dlg, 1158)->setText(c.name);
        EditAt(&dlg, 1159)->setText(folder);
        ClickAt(&dlg, IDOK);
        // For the accepted row the expected text is empty, which means that no box came up.
        EXPECT_EQ(boxes.LastText(), c.refusal) << c.name.size();
        EXPECT_EQ(dlg.result(), c.refusal.isEmpty() ? IDOK : 0) << c.name.size();
        EXPECT_EQ(QFileInfo(folder).isDir(), c.refusal.isEmpty()) << c.name.size();
    }
}

// The folder is made with its parents when it is absent; one that cannot
// be made or is no folder is refused with the reason, the dialog open.
TEST_F(NewProjectDialogTest, TheFolderIsMadeOrRefusedWithItsReason)
{
    // A regular file in the place of a folder makes both refusals: nothing can be made below it
    // (str8), and it is no folder itself (str9).
    const QString plain = m_Parent.filePath("plain");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString notDir = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const struct {
        QString folder;
        QString refusal; // empty: accepted
    } cases[] = {
        {m_Parent.filePath("a/b/c"), QString()},
        {plain + "/sub", FormatText(Lang("IDS_CNewProjectDlg_str8"), plain + "/sub", notDir)},
        {plain, FormatText(Lang("IDS_CNewProjectDlg_str9"), plain, notDir)},
    };
    for (const auto &c : cases) {
        CMessageBoxCatcher boxes;
        CNewProjectDlg dlg;
        dlg.show();
        EditAt(&dlg, 1159)->setText(c.folder);
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), c.refusal) << c.folder.toStdString();
        EXPECT_EQ(dlg.isVisible(), !c.refusal.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(m_Parent.filePath("a/b/c")).isDir());
    // Only the chosen folder is made: the project's own folder is the store's.
    EXPECT_FALSE(QFileInfo::exists(m_Parent.filePath("a/b/c/Demo")));
}

TEST_F(NewProjectDialogTest, ExistingProjectIsReplacedOnlyAfterYes)
{
    const QString folder = m_Parent.filePath("Demo");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The project file brings up the question, the snapshot is what a replacement removes, and the
    // third file must survive everything.
    for (const char *file : {"Demo.vkx", "OscChSave.ods", "other.txt"}) {
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    CMessageBoxCatcher boxes;
    CNewProjectDlg dlg;
    dlg.show();
    EditAt(&dlg, 1159)->setText(m_Parent.path());

    // The answer is queued before the click, since the box is asked and answered inside it.
    boxes.QueueAnswer(IDNO);
    ClickAt(&dlg, IDOK);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CNewProjectDlg_str2"));
    // The low four bits of a box type hold its button set; the mask drops the icon and
    // default-button flags.
    EXPECT_EQ(boxes.Boxes()[0].type & 0xF, MB_YESNO);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(QFile::exists(folder + "/OscChSave.ods"));

    boxes.QueueAnswer(IDYES);
    ClickAt(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(dlg.ReplacesExistingProject());
    // Nothing goes before the caller has really created the project.
    EXPECT_TRUE(QFile::exists(folder + "/OscChSave.ods"));
    // Called as the caller would after creating the project; it takes the old snapshot and nothing
    // else from the folder.
    dlg.RemoveOldScopeSnapshot();
    EXPECT_FALSE(QFile::exists(folder + "/OscChSave.ods"));
    EXPECT_TRUE(QFile::exists(folder + "/Demo.vkx"));
    EXPECT_TRUE(QFile::exists(folder + "/other.txt"));
}

TEST_F(NewProjectDialogTest, CancelAndEscapeDeleteNothing)
{
    const QString folder = m_Parent.filePath("Demo");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *file : {"Demo.vkx", "OscChSave.ods"}) {
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    CMessageBoxCatcher boxes;
    for (bool escape : {false, true}) {
        CNewProjectDlg dlg;
        dlg.show();
        // A forbidden name shows that leaving does not check the entries: the one catcher over
        // both rounds must stay empty.
        EditAt(&dlg, 1158)->setText("a|b");
        EditAt(&dlg, 1159)->setText(m_Parent.path());
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            ClickAt(&dlg, IDCANCEL);
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_FALSE(dlg.isVisible());
        // After a cancel this call must leave the snapshot alone, even though the folder holds an
        // existing project.
        dlg.RemoveOldScopeSnapshot();
    }
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(QFile::exists(folder + "/OscChSave.ods"));
}

} // namespace
