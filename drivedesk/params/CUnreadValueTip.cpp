/*
 * Answers tooltip events over the list: on a value cell whose row the m_Unread callback reports as
 * unread it shows the unread text, and it hands the rest on.
 */
#include "CUnreadValueTip.h"

#include "CTreeListCtrl.h"
#include "ParamTexts.h"

#include "LanguageText.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QToolTip>

CUnreadValueTip::CUnreadValueTip(CTreeListCtrl &list, std::function<bool(HTREEITEM)> unread, QObject *parent)
    : QObject(parent), m_List(list), m_Unread(std::move(unread))
{
    // The viewport, not the list widget around it, receives the mouse and with it the tooltip
    // events.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(list.GetWidget()))
        area->viewport()->installEventFilter(this);
}

bool CUnreadValueTip::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    UINT flags = 0;
    const HTREEITEM item = m_List.HitTest(help->pos(), &flags);
    // Anywhere in the value cell, beside its text too.
    const bool onValue =
        item && (flags & (TVHT_ONSUBITEM | TVHT_ONSUBRIGHT)) && int(TL_ColumnOf(flags)) == CODE_COL_VALUE;
    if (!onValue || !m_Unread(item))
        return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), GetLangText(QStringLiteral("IDS_CFormViewMould_Unread")),
                       qobject_cast<QWidget *>(watched));
    // Consuming the event keeps the list's own tip from replacing this one.
    return true;
}
