// The header above the columns of a tree-list: one item per column, drawn
// with the style; resizing by the user reaches the control as header
// notifications (WM_NOTIFY from child id 1).
#pragma once

#include "TreeList.h"

#include <QString>
#include <QWidget>

#include <vector>

class CTreeListWnd;

class CTreeListHeader : public QWidget {
public:
    explicit CTreeListHeader(CTreeListWnd *owner);

    int InsertItem(int position, const HDITEMW &item);
    bool DeleteItem(int index);
    int ItemCount() const { return int(m_Items.size()); }
    // Fills the fields of the mask; the text is copied into the caller's buffer.
    bool GetItem(int index, HDITEMW *item) const;
    // Sets the fields of the mask; a width change is reported to the control.
    bool SetItem(int index, const HDITEMW &item);
    // A width set by the control itself: no notification.
    void SetWidthQuiet(int index, int width);
    void SetImageList(HIMAGELIST list) { m_Images = list; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Item {
        QString text;
        int width = 0;
        int format = 0;
        int image = -1;
    };
    int DividerAt(int x) const;
    int ItemAt(int x) const;
    LRESULT Notify(UINT code, int index, HDITEMW *item);

    CTreeListWnd *m_pOwner;
    std::vector<Item> m_Items;
    HIMAGELIST m_Images = nullptr;
    int m_Tracking = -1;
    int m_TrackStartX = 0;
    int m_TrackStartWidth = 0;
};
