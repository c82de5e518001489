/*
 * Turns key presses and focus losses of the in-place editor into WM_COMMAND messages for the
 * control. Return and Escape go through WindowProc at once, while an arrow key that leaves the
 * cell is posted together with the command that ends the edit. A lost focus is reported only once
 * the focus is neither in the editor nor in its drop-down list.
 */
#include "CTreeListEditFilter.h"
#include "CTreeListWnd.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QLineEdit>

namespace {

WPARAM Command(UINT code) { return WPARAM(MakeWordPair(TL_EDIT_ID, code)); }

} // namespace

CTreeListEditFilter::CTreeListEditFilter(CTreeListWnd *owner) : QObject(owner), m_pOwner(owner) {}

bool CTreeListEditFilter::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *editor = m_pOwner->Editor();
    // While CreateEditor builds a combo box, the inner line edit already has this filter but
    // Editor() is still null; such events pass through untouched.
    if (!editor)
        return false;
    const auto type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        const bool ends = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape;
        if (type == QEvent::ShortcutOverride) {
            // The editor wants these keys: no shortcut and no default button takes them.
            if (ends)
                key->accept();
            // This only claims the key; the KeyPress that follows does the work.
            return ends;
        }
        if (ends) {
            m_pOwner->WindowProc(WM_COMMAND, Command(k == Qt::Key_Escape ? TL_EDIT_ESCAPE : TL_EDIT_RETURN), 0);
            return true;
        }
        auto *combo = qobject_cast<QComboBox *>(editor);
        const TreeListState &st = m_pOwner->State();
        // Shift leaves the arrows to the editor, where they extend the selection.
        if ((st.exStyle & TREELIST_EX_EDITARROWS) && !(key->modifiers() & Qt::ShiftModifier)) {
            QLineEdit *line = qobject_cast<QLineEdit *>(editor);
            if (!line && combo)
                line = combo->lineEdit();
            bool leave = false;
            UINT vk = 0;
            // Left leaves only from position 0 and Right only from the end, both without a
            // selection. In "abc" with the cursor at 1, Left just moves the cursor.
            if (k == Qt::Key_Left && line && !line->hasSelectedText() && line->cursorPosition() == 0) {
                leave = true;
                vk = 0x25;
            } else if (k == Qt::Key_Right && line && !line->hasSelectedText() &&
                       line->cursorPosition() == int(line->text().size())) {
                leave = true;
                vk = 0x27;
            } else if (!combo && (k == Qt::Key_Up || k == Qt::Key_Down)) {
                leave = true;
                vk = k == Qt::Key_Up ? 0x26 : 0x28;
            }
            if (leave) {
                HWND h = m_pOwner->GetSafeHwnd();
                // The order matters: the edit ends first, then the key reaches the control as if
                // typed there. Posting lets this handler return before the editor is taken down.
                PostMessage(h, WM_COMMAND, Command(TL_EDIT_RETURN), 0);
                PostMessage(h, WM_KEYDOWN, vk, 0x500001);
                PostMessage(h, WM_KEYUP, vk, LPARAM(0xC0500001u));
                return true;
            }
        }
        // Alt+Down is left to the combo box itself.
        if (combo && k == Qt::Key_Down && !(key->modifiers() & Qt::AltModifier)) {
            combo->showPopup();
            return true;
        }
        return false;
    }
    if (type == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        if (fe->reason() == Qt::PopupFocusReason)
            return false;
        QWidget *now = QApplication::focusWidget();
        if (now && (now == editor || editor->isAncestorOf(now)))
            return false;
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (combo && combo->view() && combo->view()->isVisible())
            return false;
        // The command may take the editor down, so nothing after it touches the editor.
        m_pOwner->WindowProc(WM_COMMAND, Command(combo ? CBN_KILLFOCUS_TL : EN_KILLFOCUS_TL), 0);
        return false;
    }
    (void)watched;
    return false;
}
