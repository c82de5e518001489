// The tooltip over a value cell whose value has not been read from the drive
// since it came on line: it says that F5 reads the group. Other cells keep
// the tree list's own tips.
#pragma once

#include "TreeList.h"

#include <QObject>

#include <functional>

class CTreeListCtrl;
class QEvent;

class CUnreadValueTip : public QObject {
public:
    // unread tells whether the value of a row is unread; the tip watches the
    // list's viewport for as long as both live.
    CUnreadValueTip(CTreeListCtrl &list, std::function<bool(HTREEITEM)> unread, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CTreeListCtrl &m_List;
    std::function<bool(HTREEITEM)> m_Unread;
};
