/*
 * Shows a modal Qt message box described by Windows-style type bits and translates the pressed
 * button back to an id such as IDOK. ButtonsOf and IconOf decode the bits, and MessageBox uses the
 * button table both to build the box and to read its result. An installed hook replaces all of
 * that. The hook and the application name are shared by the process under one mutex.
 */
#include "MessageBox.h"
#include "DialogControls.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace {

std::mutex g_Lock;
QString g_AppName;
MessageBoxHook g_Hook;

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

// The order matters: the default button is chosen by its index here, and the first is the
// fallback.
std::vector<ButtonSpec> ButtonsOf(UINT type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

void AfxSetAppName(const QString &name)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_AppName = name;
}

QString AfxGetAppName()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_AppName;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Hook = std::move(hook);
}

int MessageBox(QWidget *parent, const QString &text, const QString &caption, UINT type)
{
    // The hook is copied and called with the mutex released, since it may call AfxGetAppName or
    // SetMessageBoxHook, which lock the same non-recursive mutex.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        hook = g_Hook;
    }
    if (hook)
        return hook(text, caption, type);

    // Without a parent the box attaches to the active window, if there is one.
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    const std::vector<ButtonSpec> buttons = ButtonsOf(type);
    for (const ButtonSpec &b : buttons)
        box.addButton(b.button);
    // The index counts from 0: MB_YESNO | MB_DEFBUTTON2 is 0x104, which gives 1 and selects No. An
    // index beyond the last button selects the first.
    const size_t defaultButton = (type >> 8) & 0x0F;
    box.setDefaultButton(buttons[defaultButton < buttons.size() ? defaultButton : 0].button);
    // The box's close button answers like Windows: cancel, no, or the only button.
    for (const ButtonSpec &b : buttons) {
        // No stands for closing only in a two-button box; with Yes, No and Cancel it is Cancel.
        // Abort, Retry and Ignore match neither case.
        if (b.result == IDCANCEL || (b.result == IDNO && buttons.size() == 2))
            box.setEscapeButton(b.button);
    }
    if (buttons.size() == 1)
        box.setEscapeButton(buttons.front().button);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const ButtonSpec &b : buttons) {
        if (clicked == box.button(b.button))
            return b.result;
    }
    // Reached when no listed button was recorded as clicked: a lone button still counts as
    // pressed, otherwise the answer is IDCANCEL.
    return buttons.size() == 1 ? buttons.front().result : IDCANCEL;
}

int AfxMessageBox(const QString &text, UINT type, QWidget *parent)
{
    // AfxGetAppName has released the mutex before MessageBox takes it again.
    return MessageBox(parent, text, AfxGetAppName(), type);
}
