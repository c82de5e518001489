// A recording parent window and a control created on it.
#pragma once

#include "CTreeListCtrl.h"
#include "CTreeListHeader.h"
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <QApplication>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Gives the tree list tests a control on a parent window that writes down what the control
// reports. WindowProc copies a notification into a record first and then lets `onNotify` act and
// answer, so the log keeps the state from before the handler's changes. SetUp makes the parent and
// Make the control; the other helpers go through that control and need Make, or a control put into
// `ctrl` by hand, before them.
struct tagNotifyRecord {
    UINT code = 0;
    UINT action = 0;
    HTREEITEM oldItem = 0, newItem = 0;
    UINT oldMask = 0, newMask = 0;
    UINT oldState = 0, newState = 0;
    int oldColumn = 0, newColumn = 0;
    LPARAM newParam = 0;
    POINT pt{};
};

// The parent: records every WM_NOTIFY, and may act on one (delete, insert,
// refuse) through `onNotify`, whose result is the answer.
class CRecordingParent : public QWidget, public CMessageWnd {
public:
    // QWidget is the first base and therefore complete when its pointer is passed to CMessageWnd.
    CRecordingParent() : CMessageWnd(this) { resize(600, 400); }

    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message != WM_NOTIFY)
            return 0;
        auto *hdr = reinterpret_cast<NMHDR *>(lParam);
        tagNotifyRecord r;
        r.code = hdr->code;
        const UINT code = hdr->code;
        // TLN_EDITCELL is read through NMTVDISPINFOW too, which needs its record to begin with the
        // same header and item.
        const bool dispInfo = code == TVN_GETDISPINFOW || code == TVN_SETDISPINFOW ||
                              code == TVN_BEGINLABELEDITW || code == TVN_ENDLABELEDITW || code == TLN_EDITCELL;
        // Records smaller than NMTREEVIEWW are read only as far as they go.
        const bool small = code == UINT(NM_SETFOCUS) || code == UINT(NM_KILLFOCUS) || code == TVN_KEYDOWN ||
                           code == UINT(NM_RETURN) || code == TVN_GETINFOTIPW || code == HDN_ITEMCLICKW ||
                           code == HDN_ITEMDBLCLICKW;
        // TVN_GETDISPINFOW enters neither branch: its record keeps the code alone, and the zeros
        // in the other fields say nothing about the request.
        if (dispInfo && code != TVN_GETDISPINFOW) {
            auto *d = reinterpret_cast<NMTVDISPINFOW *>(lParam);
            r.newItem = d->item.hItem;
            r.newMask = d->item.mask;
            r.newState = d->item.state;
            r.newColumn = d->item.cChildren;
            r.newParam = d->item.lParam;
        } else if (!dispInfo && !small) {
            auto *nm = reinterpret_cast<NMTREEVIEWW *>(lParam);
            r.action = nm->action;
            r.oldItem = nm->itemOld.hItem;
            r.newItem = nm->itemNew.hItem;
            r.oldMask = nm->itemOld.mask;
            r.newMask = nm->itemNew.mask;
            r.oldState = nm->itemOld.state;
            r.newState = nm->itemNew.state;
            r.oldColumn = nm->itemOld.cChildren;
            r.newColumn = nm->itemNew.cChildren;
            r.newParam = nm->itemNew.lParam;
            r.pt = nm->ptDrag;
        }
        // Focus changes are neither recorded nor passed to `onNotify`, so they can't disturb an
        // expected sequence of codes.
        if (hdr->code == UINT(NM_SETFOCUS) || hdr->code == UINT(NM_KILLFOCUS))
            return 0;
        records.push_back(r);
        // The record is stored before the call, so notifications caused by the handler itself
        // follow their cause in the log.
        if (onNotify)
            return onNotify(hdr);
        return 0;
    }

    std::vector<UINT> Codes() const
    {
        std::vector<UINT> c;
        for (const auto &r : records)
            c.push_back(r.code);
        return c;
    }

    std::vector<tagNotifyRecord> records;
    std::function<LRESULT(NMHDR *)> onNotify;
};

class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTreeListClass();
        parent = std::make_unique<CRecordingParent>();
        parent->show();
    }
    void TearDown() override
    {
        // The control goes before the parent, whose destructor would otherwise delete the
        // control's window as its child.
        ctrl.reset();
        parent.reset();
        QApplication::processEvents();
    }

    // A control with a client area of exactly w x h pixels and no scroll bars
    // taking room (unless asked for).
    CTreeListCtrl &Make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, int w = 400, int h = 300,
                        bool bars = false)
    {
        // A second call in one test destroys the earlier control, and references and handles from
        // it end there.
        ctrl = std::make_unique<CTreeListCtrl>();
        // Not an ASSERT, because those need a function that returns void.
        EXPECT_TRUE(ctrl->Create(TL_WS_CHILD | TL_WS_VISIBLE | style, QRect(0, 0, w, h), parent.get(), 1234));
        if (!bars) {
            Wnd()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            Wnd()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        Wnd()->resize(w, h);
        QApplication::processEvents();
        return *ctrl;
    }
    CTreeListWnd *Wnd() { return static_cast<CTreeListWnd *>(ctrl->GetWidget()); }
    TreeListState &St() { return Wnd()->State(); }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return ctrl->SendMessage(m, w, l); }
    HTREEITEM Add(const char16_t *text, HTREEITEM parentItem = TVI_ROOT, HTREEITEM after = TVI_LAST)
    {
        return ctrl->InsertItem(text, parentItem, after);
    }
    std::vector<HTREEITEM> Rows()
    {
        std::vector<HTREEITEM> r;
        for (UINT k = 0; k < ctrl->GetRowCount(); ++k)
            r.push_back(ctrl->GetRowItem(int(k)));
        return r;
    }
    // A null text becomes "<null>", so a comparison can tell it from an empty one.
    std::u16string Text(HTREEITEM h, int c = 0)
    {
        const char16_t *t = ctrl->GetItemText(h, c);
        return t ? std::u16string(t) : std::u16string(u"<null>");
    }

    std::unique_ptr<CRecordingParent> parent;
    std::unique_ptr<CTreeListCtrl> ctrl;
};
