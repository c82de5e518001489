// How the channel list draws a cell: in the text and background colours of
// the row's colour record; the selected row keeps its swatch (column 1) in
// the colour of its channel instead of the selection colour. Check boxes
// change only through the control's own press handling.
#pragma once

#include <QStyledItemDelegate>

class CReportCtrl;

class CReportCtrlDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CReportCtrlDelegate(CReportCtrl *ctrl);

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The check box of a row in viewport coordinates.
    static QRect CheckBoxRect(const CReportCtrl *ctrl, int row);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const CReportCtrl *m_pCtrl;
};
