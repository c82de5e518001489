// The widget of a "TreeList" window: a scroll area whose viewport is the
// client area. Every Qt event becomes the window message of the control and
// goes through TreeListWndProc, so the widget holds no behaviour of its own.
#pragma once

#include "TreeListState.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

class CTreeListHeader;
class CTreeListEditFilter;
class CTreeListTip;

class CTreeListWnd : public QAbstractScrollArea, public CMessageWnd {
public:
    // parent: the window that gets the notifications (may be null);
    // parentWidget: the Qt parent (null for a top-level window).
    CTreeListWnd(DWORD style, UINT id, HWND parent, QWidget *parentWidget);
    ~CTreeListWnd() override;

    // Runs WM_CREATE; false when creation failed.
    bool CreateWnd();
    // Destroys the window: at once, or when the message now running has
    // returned (a parent may destroy the control inside a notification).
    // notifyParent false: no TVN_DELETEITEMW reaches the parent (teardown).
    void DestroyWnd(bool notifyParent = true);
    bool IsAlive() const { return m_bCreated && !m_bDestroyPending && !m_State.destroyed; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    TreeListState &State() { return m_State; }
    DWORD GetStyle() const { return m_State.style; }
    // Changes the window style the way SetWindowLong does (WM_STYLECHANGED).
    void ModifyStyle(DWORD remove, DWORD add);

    // Services the operations of the control call.
    void InvalidateClient(const QRect &rect);
    void SetScrollBar(bool horizontal, int max, int page, int pos);
    void SetScrollPos(bool horizontal, int pos);
    void MoveHeader(int x, int y, int width, int height);
    bool CreateHeader();
    void DestroyHeader();
    CTreeListHeader *Header() const { return m_pHeader; }
    int HeaderHeight() const;
    void TakeFocus();

    // The in-place editor (child id 3): a line edit for kind 0, a combo box
    // for kinds 1 (list) and 2 (editable); made hidden, replacing the last one.
    QWidget *CreateEditor(int kind, int align);
    QWidget *Editor() const { return m_pEditor; }
    void DestroyEditor();

    // The tooltip window, made on demand.
    void CreateTip();
    void DestroyTip();
    CTreeListTip *Tip() const;
    void ShowTip(const QString &text, const QFont &font, const QPoint &globalPos, int height);
    void HideTip();
    // The tooltip timer (WM_TIMER TL_TIP_TIMER) every ms milliseconds; 0 stops it.
    void SetTipTimer(int ms);
    // Mouse input that landed on the tooltip, at a screen position.
    void ForwardMouse(UINT message, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, const QPoint &global);
    void MouseLeft();
    // The modifier keys of the input event now handled.
    Qt::KeyboardModifiers KeyModifiers() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int, int) override {}
    bool viewportEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FinishDestroy();
    void SendSize();
    LRESULT Input(Qt::KeyboardModifiers mods, UINT message, WPARAM wParam, LPARAM lParam);

    TreeListState m_State;
    CTreeListHeader *m_pHeader = nullptr;
    int m_nDepth = 0;
    bool m_bCreated = false;
    bool m_bDestroyPending = false;
    bool m_bNotifyOnDestroy = true;
    bool m_bScrollFromControl = false;
    QPointer<QWidget> m_pEditor;
    CTreeListEditFilter *m_pEditFilter = nullptr;
    QPointer<QWidget> m_pTip;
    QTimer m_TipTimer;
    Qt::KeyboardModifiers m_Mods;
    int m_nInput = 0;
};

// The control window a handle names, or null.
CTreeListWnd *TreeListFromHandle(HWND hWnd);
// TreeListWndProc for a control window already at hand.
LRESULT TreeListWndProc(CTreeListWnd &window, UINT message, WPARAM wParam, LPARAM lParam);
