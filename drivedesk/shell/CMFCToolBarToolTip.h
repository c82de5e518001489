// The program's tool bar: every tooltip and every status prompt of a button
// is a language text chosen by the button's command id.
#pragma once

#include <QString>
#include <QToolBar>

class QAction;

class CMFCToolBarToolTip : public QToolBar {
    Q_OBJECT
public:
    explicit CMFCToolBarToolTip(QWidget *parent = nullptr);

    // The language key of a command's tooltip and prompt; empty for a
    // command without an entry.
    static QString GetCommandTextKey(int commandId);
    // The command id an action stands for (its data), 0 for a separator.
    static int GetCommandId(const QAction *action);

    // Index of the button (separators count) under a point of the bar, -1 none.
    int HitTest(const QPoint &point) const;
    int GetHoveredButton() const { return m_nHoveredButton; }

    // Supplies the tooltip text of a command: for a command of the table the
    // language text, which also goes to the main frame's status bar; others
    // keep the text given. Always true.
    bool OnUserToolTip(int commandId, QString &text);

    void OnMouseMove(const QPoint &point);
    void OnMouseLeave();

    QSize minimumSizeHint() const override;

protected:
    void actionEvent(QActionEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool ShowToolTipAt(const QPoint &barPoint, const QPoint &globalPoint);

    int m_nHoveredButton = -1;
};

// Puts a text into the main frame's status-bar message pane (an empty text
// clears it); idle shows the idle prompt instead.
void SetMainWndMessage(const QString &text, bool idle = false);
