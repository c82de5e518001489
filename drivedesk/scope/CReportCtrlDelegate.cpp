/*
 * Supplies the drawing options of the channel list's cells and the place of their check boxes. The
 * view asks initStyleOption for a cell's colours before painting, and CheckBoxRect goes through
 * the same options, so a hit test agrees with what is drawn.
 */
#include "CReportCtrlDelegate.h"

#include "CReportCtrl.h"
#include "CTrendPainterSurface.h"

#include <QApplication>

CReportCtrlDelegate::CReportCtrlDelegate(CReportCtrl *ctrl) : QStyledItemDelegate(ctrl), m_pCtrl(ctrl) {}

// Returning false keeps the default delegate from toggling a check box on a click.
bool CReportCtrlDelegate::editorEvent(QEvent * /*event*/, QAbstractItemModel * /*model*/,
                                      const QStyleOptionViewItem & /*option*/, const QModelIndex & /*index*/)
{
    return false;
}

QRect CReportCtrlDelegate::CheckBoxRect(const CReportCtrl *ctrl, int row)
{
    const auto *self = qobject_cast<const CReportCtrlDelegate *>(ctrl->itemDelegate());
    const QModelIndex at = ctrl->model()->index(row, 0);
    // The empty rectangle returned here contains no point, so no press can hit it.
    if (!self || !at.isValid())
        return {};
    QStyleOptionViewItem option;
    option.initFrom(ctrl->viewport());
    option.rect = ctrl->visualRect(at);
    option.widget = ctrl;
    self->initStyleOption(&option, at);
    const QStyle *style = ctrl->style() ? ctrl->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, ctrl);
}

void CReportCtrlDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int row = index.row();
    const int column = index.column();
    const bool selected = option->state & QStyle::State_Selected;
    // A row value of (3 << 16) | 5 gives k = 5. The low byte can exceed the channel array, hence
    // the bound check. Clearing State_Selected lets the brush show instead of the highlight.
    if (selected && column == 1) {
        const int k = ChannelRowRecord(m_pCtrl->GetRowValue(row));
        if (k < OSCI_CHANNEL_COUNT) {
            option->state &= ~QStyle::State_Selected;
            option->backgroundBrush = CTrendPainterSurface::Colour(g_OsciChannel[k].clrColor);
            return;
        }
    }
    if (selected)
        return;
    option->backgroundBrush = CTrendPainterSurface::Colour(m_pCtrl->GetCellBackColor(row, column));
    option->palette.setColor(QPalette::Text, CTrendPainterSurface::Colour(m_pCtrl->GetCellTextColor(row, column)));
}
