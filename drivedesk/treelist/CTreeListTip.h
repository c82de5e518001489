// The tooltip of a tree-list: the whole of a cut text, laid over the cell.
// Mouse input on it is handed to the control, so clicks reach the cell.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class CTreeListWnd;

class CTreeListTip : public QWidget {
public:
    explicit CTreeListTip(CTreeListWnd *owner);

    // Shows the text with its top-left at the screen position.
    void ShowText(const QString &text, const QFont &font, const QPoint &globalPos, int height);
    const QString &Text() const { return m_Text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void Forward(QMouseEvent *event, bool doubleClick);

    CTreeListWnd *m_pOwner;
    QString m_Text;
};
