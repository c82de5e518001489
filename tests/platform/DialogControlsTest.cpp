/*
 * Exercises control ids, window texts, message boxes and language-file texts on real Qt widgets.
 * The id set with SetDlgCtrlID is the common link: GetDlgItem searches by it, and ApplyDialogTexts
 * joins it to the dialog number to form a key such as IDD416_1196. A message box blocks its
 * caller, so a test either lets CMessageBoxCatcher answer or starts a timer beforehand that acts
 * on the box once it is up. The application name set by AfxSetAppName outlasts a call, so each
 * message box test sets its own first.
 */
#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(DialogControlsTest, IdsAreFoundInNestedControls)
{
    QDialog dialog;
    auto *group = new QGroupBox(&dialog);
    SetDlgCtrlID(group, 1181);
    auto *inner = new QWidget(group);
    auto *label = new QLabel(inner);
    SetDlgCtrlID(label, 1196);
    auto *button = new QPushButton(&dialog);
    SetDlgCtrlID(button, IDOK);
    auto *plain = new QLabel(&dialog); // no id

    EXPECT_EQ(GetDlgItem(&dialog, 1181), group);
    EXPECT_EQ(GetDlgItem(&dialog, 1196), label);
    EXPECT_EQ(GetDlgItem(&dialog, IDOK), button);
    EXPECT_EQ(GetDlgItem(&dialog, 4711), nullptr);
    // GetDlgCtrlID gives 0 for a widget without an id, so a search for 0 must find nothing rather
    // than the first such widget, here inner or plain.
    EXPECT_EQ(GetDlgItem(&dialog, 0), nullptr);
    EXPECT_EQ(GetDlgCtrlID(plain), 0);
    EXPECT_EQ(GetDlgCtrlID(nullptr), 0);

    std::vector<int> order;
    // The walk goes depth first: the group comes before the label nested in it, and the button
    // after both. The widgets inner and plain have no id and are passed over, though inner's child
    // is still reached.
    ForEachDlgControl(&dialog, [&](QWidget *w) { order.push_back(GetDlgCtrlID(w)); });
    EXPECT_EQ(order, (std::vector<int>{1181, 1196, IDOK}));
}

TEST(DialogControlsTest, OtherWindowsAreNotSearched)
{
    QDialog dialog;
    // A QDialog stays a window even with a parent. A plain search through the object tree would
    // reach its label, so the lookup has to stop at window borders.
    auto *child = new QDialog(&dialog); // a window of its own, owned by the dialog
    auto *label = new QLabel(child);
    SetDlgCtrlID(label, 1000);
    EXPECT_EQ(GetDlgItem(&dialog, 1000), nullptr);
    EXPECT_EQ(GetDlgItem(child, 1000), label);
}

TEST(DialogControlsTest, WindowTextReachesEachKindOfControl)
{
    QDialog dialog;
    auto *label = new QLabel(&dialog);
    auto *button = new QPushButton(&dialog);
    auto *group = new QGroupBox(&dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *combo = new QComboBox(&dialog);
    // The combo box has no items, so "picked" matches no entry and can be held by the edit field
    // alone. Without setEditable the text would be lost.
    combo->setEditable(true);

    SetWindowText(&dialog, "Caption");
    SetWindowText(label, "<b>not bold</b>");
    SetWindowText(button, "Press");
    SetWindowText(group, "Group");
    SetWindowText(edit, "typed");
    SetWindowText(combo, "picked");
    SetWindowText(nullptr, "nothing happens");

    EXPECT_EQ(dialog.windowTitle(), "Caption");
    EXPECT_EQ(label->text(), "<b>not bold</b>");
    // QLabel guesses the format by default and would show the tags as bold text, so setting the
    // text has to switch it to plain.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(button->text(), "Press");
    EXPECT_EQ(group->title(), "Group");
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(combo->currentText(), "picked");
    EXPECT_EQ(GetWindowText(group), "Group");
    EXPECT_EQ(GetWindowText(&dialog), "Caption");
}

TEST(MessageBoxTest, HookAnswersWithTheAppNameAsCaption)
{
    AfxSetAppName("DriveDesk Test");
    CMessageBoxCatcher catcher;
    // One answer is queued for three boxes: the first takes IDCANCEL, and the later two find the
    // queue empty and get the default of their type.
    catcher.QueueAnswer(IDCANCEL);
    EXPECT_EQ(AfxMessageBox("first", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("second", MB_YESNO), IDYES); // default: the first button
    EXPECT_EQ(AfxMessageBox("third"), IDOK);
    ASSERT_EQ(catcher.Count(), 3u);
    auto boxes = catcher.Boxes();
    EXPECT_EQ(boxes[0].text, "first");
    EXPECT_EQ(boxes[0].caption, "DriveDesk Test");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(catcher.LastText(), "third");
}

// Presses a button of the box that is about to open.
void PressWhenShown(QMessageBox::StandardButton which)
{
    // The timer repeats because the box does not exist until the caller enters AfxMessageBox. It
    // has no parent and frees itself after the press, through deleteLater since its own signal is
    // still running at that point.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, which] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Stopped before the click, so no later tick can press a button of the next box.
            timer->stop();
            timer->deleteLater();
            box->button(which)->click();
        }
    });
    timer->start();
}

TEST(MessageBoxTest, ShownBoxReturnsTheButtonPressed)
{
    AfxSetAppName("Caption");
    // The press is armed first because AfxMessageBox does not return until a button is pressed.
    // The button named here must be one that the box's type shows, as button() gives null for
    // others.
    PressWhenShown(QMessageBox::No);
    EXPECT_EQ(AfxMessageBox("Question?", MB_YESNOCANCEL), IDNO);
    PressWhenShown(QMessageBox::Cancel);
    EXPECT_EQ(AfxMessageBox("Go on?", MB_OKCANCEL), IDCANCEL);
    PressWhenShown(QMessageBox::Retry);
    EXPECT_EQ(AfxMessageBox("Again?", MB_RETRYCANCEL | MB_ICONWARNING), IDRETRY);
}

TEST(MessageBoxTest, ReturnTakesTheDefaultButtonTheTypeNames)
{
    AfxSetAppName("Caption");
    // MB_DEFBUTTON2 moves the default of a Yes/No box to No, and MB_DEFBUTTON3 picks the third of
    // Yes, No, Cancel. A box with a single button keeps OK even when the type names a second one.
    struct {
        UINT type;
        int expected;
    } cases[] = {{MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_OK | MB_DEFBUTTON2, IDOK}};
    for (const auto &c : cases) {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                // The key goes to the box rather than to a button, so the default button decides
                // the result.
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        timer->start();
        EXPECT_EQ(AfxMessageBox("Sure?", c.type), c.expected) << c.type;
    }
}

// A language file in a temporary folder.
class CLanguageFile {
public:
    // A fatal assertion returns from its function and cannot stand in a constructor, so Write
    // holds it. The folder member is already built when this body runs.
    explicit CLanguageFile(const QByteArray &content) { Write(content); }
    QString Path() const { return m_Dir.filePath("English.ini"); }
    // Replaces the whole content under the same path, so a test can change the texts between two
    // calls. It is const because the object itself does not change.
    void Write(const QByteArray &content) const
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private:
    // Removes the folder when the object dies, so Path() is of use only while the object lives.
    QTemporaryDir m_Dir;
};

TEST(DialogTextsTest, TextsStandAsTheyAreAndOnlyTheirDialogsKeysCount)
{
    // The doubled backslash puts a backslash and an n into the file, and the label must show these
    // two characters instead of a line break. Control 1301 has a text for dialog 501 alone, so
    // applying dialog 500 leaves it as built.
    CLanguageFile file("[String]\nIDD500_1300=keep\\nit\nIDD501_1301=other dialog\n");
    QDialog dialog;
    auto *label = new QLabel("built", &dialog);
    SetDlgCtrlID(label, 1300);
    auto *other = new QLabel("built", &dialog);
    SetDlgCtrlID(other, 1301);
    ApplyDialogTexts(&dialog, 500, file.Path());
    EXPECT_EQ(label->text(), "keep\\nit");
    EXPECT_EQ(other->text(), "built");

    // No file: every built text stays.
    ApplyDialogTexts(&dialog, 501, file.Path() + ".absent");
    EXPECT_EQ(other->text(), "built");
}

TEST(DialogTextsTest, TextsReachNestedControlsAndKeepBuiltTextsWhereMissing)
{
    CLanguageFile file("[String]\n"
                       "IDD416_1196=Time-out:\n"
                       "IDD416_1=Apply\n"
                       "IDD416_2=\n" // empty: keeps the built text
                       "IDD416_1138=Reconnect\n");
    QDialog dialog;
    dialog.setWindowTitle("Built caption");
    auto *group = new QGroupBox("Serial", &dialog);
    SetDlgCtrlID(group, 1181); // no key
    auto *inner = new QWidget(group);
    auto *label = new QLabel("built label", inner);
    SetDlgCtrlID(label, 1196);
    auto *twin = new QLabel("built twin", group); // shares the id, so the key
    SetDlgCtrlID(twin, 1196);
    auto *ok = new QPushButton("OK", &dialog);
    SetDlgCtrlID(ok, 1);
    auto *cancel = new QPushButton("Cancel", &dialog);
    SetDlgCtrlID(cancel, 2);
    auto *noId = new QLabel("no id", &dialog);

    // Label and twin share id 1196 and both take "Time-out:". The empty text for id 2 leaves
    // "Cancel", the missing title key leaves the caption, and key 1138 matches no control and has
    // no effect.
    ApplyDialogTexts(&dialog, 416, file.Path());

    EXPECT_EQ(dialog.windowTitle(), "Built caption");
    EXPECT_EQ(group->title(), "Serial");
    EXPECT_EQ(label->text(), "Time-out:");
    EXPECT_EQ(twin->text(), "Time-out:");
    EXPECT_EQ(ok->text(), "Apply");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(noId->text(), "no id");

    // The caption comes from the word Title in place of a control id. The path is the same as
    // before, so this also shows that the file is read anew on each call.
    file.Write("[String]\nIDD416_Title=Settings\n");
    ApplyDialogTexts(&dialog, 416, file.Path());
    EXPECT_EQ(dialog.windowTitle(), "Settings");
}

} // namespace
