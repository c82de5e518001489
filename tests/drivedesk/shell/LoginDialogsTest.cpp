#include "BaseTestSupport.h"
#include "CDlgLoadPass.h"
#include "CDlgLoading.h"
#include "CDlgPass.h"
#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "LoginPassword.h"
#include "PrivateProfile.h"
#include "CProgramFolder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

QLineEdit *Edit(QWidget *dialog, int id)
{
    return qobject_cast<QLineEdit *>(GetDlgItem(dialog, id));
}

void Click(QWidget *dialog, int id)
{
    auto *button = qobject_cast<QAbstractButton *>(GetDlgItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

class LoginDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetAppName("DriveDesk");
        g_bLoggedIn = false;
    }
    CProgramFolder m_Folder;
};

TEST_F(LoginDialogsTest, LoginControlsCarryTheirIdsAndTexts)
{
    CDlgLoading dlg;
    EXPECT_EQ(dlg.windowTitle(), Lang("IDD438_Title"));
    ASSERT_NE(Edit(&dlg, 1129), nullptr);
    EXPECT_EQ(Edit(&dlg, 1129)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1229)), Lang("IDD438_1229"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, IDOK)), Lang("IDD438_1"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, IDCANCEL)), Lang("IDD438_2"));
}

TEST_F(LoginDialogsTest, LoginAsksUntilThePasswordIsRight)
{
    ASSERT_TRUE(WriteLoginPassword("4711"));
    CMessageBoxCatcher boxes;
    CDlgLoading dlg;
    dlg.show();

    Click(&dlg, IDOK); // empty entry
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CDlgLoading_str1"));
    EXPECT_EQ(boxes.Boxes()[0].caption, "DriveDesk");
    EXPECT_TRUE(dlg.isVisible());

    Edit(&dlg, 1129)->setText("4712");
    Click(&dlg, IDOK);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CDlgLoading_str2"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(g_bLoggedIn);

    Edit(&dlg, 1129)->setText("4711");
    Click(&dlg, IDOK);
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(g_bLoggedIn);
    EXPECT_EQ(dlg.m_strPassword, "4711");
}

TEST_F(LoginDialogsTest, CancelledLoginLeavesTheUserLoggedOut)
{
    ASSERT_TRUE(WriteLoginPassword("4711"));
    CDlgLoading dlg;
    QTimer::singleShot(0, &dlg, [&dlg] { Click(&dlg, IDCANCEL); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(g_bLoggedIn);

    CDlgLoading again;
    QTimer::singleShot(0, &again, [&again] { again.reject(); }); // Escape or the close button
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(LoginDialogsTest, ModalLoginReturnsOk)
{
    ASSERT_TRUE(WriteLoginPassword("pw"));
    CDlgLoading dlg;
    QTimer::singleShot(0, &dlg, [&dlg] {
        Edit(&dlg, 1129)->setText("pw");
        Click(&dlg, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(g_bLoggedIn);
}

TEST_F(LoginDialogsTest, WithoutPasswordNobodyIsLockedOut)
{
    m_Folder.Write("setting.ini", "[Setting]\n"); // "PALO" absent
    CMessageBoxCatcher boxes;
    CDlgLoading dlg;
    dlg.show();
    Edit(&dlg, 1129)->setText("anything");
    Click(&dlg, IDOK);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(g_bLoggedIn);
}

struct ChangeCase {
    const char *oldEntry;
    const char *newEntry;
    const char *confirm;
    const char *message; // null: accepted
};

TEST_F(LoginDialogsTest, ChangePasswordChecksOldAndRepeatedEntries)
{
    const ChangeCase cases[] = {
        {"wrong", "new1", "new1", "IDS_CDlgLoadPass_str1"},
        {"", "new1", "new1", "IDS_CDlgLoadPass_str1"},
        {"old", "new1", "new2", "IDS_CDlgLoadPass_str2"},
        {"old", "new1", "new1", nullptr},
    };
    for (const ChangeCase &c : cases) {
        ASSERT_TRUE(WriteLoginPassword("old"));
        const QByteArray before = m_Folder.Read("setting.ini");
        CMessageBoxCatcher boxes;
        CDlgLoadPass dlg;
        EXPECT_EQ(dlg.windowTitle(), Lang("IDD437_Title"));
        dlg.show();
        Edit(&dlg, 1228)->setText(c.oldEntry);
        Edit(&dlg, 1130)->setText(c.newEntry);
        Edit(&dlg, 1131)->setText(c.confirm);
        Click(&dlg, IDOK);
        if (c.message) {
            EXPECT_EQ(boxes.LastText(), Lang(c.message)) << c.oldEntry;
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(m_Folder.Read("setting.ini"), before) << "nothing written";
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(dlg.result(), IDOK);
            EXPECT_TRUE(CheckLoginPassword("new1"));
            EXPECT_FALSE(CheckLoginPassword("old"));
        }
    }
    EXPECT_FALSE(g_bLoggedIn); // changing the password logs nobody in or out
}

TEST_F(LoginDialogsTest, EmptyNewPasswordRemovesIt)
{
    ASSERT_TRUE(WriteLoginPassword("old"));
    CMessageBoxCatcher boxes;
    CDlgLoadPass dlg;
    dlg.show();
    Edit(&dlg, 1228)->setText("old");
    Click(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_FALSE(IsLoginPasswordSet());

    // With no password the old entry must be empty.
    CDlgLoadPass next;
    next.show();
    Edit(&next, 1228)->setText("old");
    Edit(&next, 1130)->setText("n");
    Edit(&next, 1131)->setText("n");
    Click(&next, IDOK);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CDlgLoadPass_str1"));
    Edit(&next, 1228)->setText("");
    Click(&next, IDOK);
    EXPECT_EQ(next.result(), IDOK);
    EXPECT_TRUE(CheckLoginPassword("n"));
}

TEST_F(LoginDialogsTest, ChangePasswordReportsAFailedWrite)
{
    m_Folder.Write("plain", "x");
    g_SettingIniPath = m_Folder.Path("plain") + "/setting.ini"; // no password readable, none writable
    CMessageBoxCatcher boxes;
    CDlgLoadPass dlg;
    dlg.show();
    Edit(&dlg, 1130)->setText("n");
    Edit(&dlg, 1131)->setText("n");
    Click(&dlg, IDOK);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_Settings_str1"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), IDOK);
}

TEST_F(LoginDialogsTest, PromptTakesDigitsOnlyAndReturnsWhatWasTyped)
{
    CDlgPass dlg;
    dlg.show();
    QLineEdit *edit = Edit(&dlg, 1129);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit, "58a3x16");
    Click(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.GetPassword(), "58316");

    CDlgPass empty;
    empty.show();
    Click(&empty, IDOK);
    EXPECT_EQ(empty.result(), IDOK);
    EXPECT_EQ(empty.GetPassword(), "");
}

TEST_F(LoginDialogsTest, PromptShowsNotFoundForMissingKeys)
{
    m_Folder.Write("Language/English.ini", "[String]\nIDD413_Title=Code\nIDD413_1=Go\n");
    CDlgPass dlg;
    EXPECT_EQ(dlg.windowTitle(), "Code");
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, IDOK)), "Go");
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1194)), "Not Found");
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, IDCANCEL)), "Not Found");
}

} // namespace
