// The oscilloscope's channel list (control 1113 of the list bar): a report
// list with check boxes in column 0, grid lines, full-row selection and
// sub-item images, where every cell has its own text and background colour
// and column 1 is the channel's colour swatch. Each row carries a colour
// record that also holds the row's 32-bit value; the list bar keeps
// (signal row << 16) | channel record index in it, and the control finds the
// row's channel in g_OsciChannel by the low byte only.
//
// Used on the user-interface thread; SetCellText from another thread is
// handed to it.
#pragma once

#include "OsciData.h"

#include <QString>
#include <QTableWidget>

#include <cstdint>
#include <list>
#include <vector>

class QItemSelection;

// A row's 32-bit value as the list bar keeps it.
constexpr int ChannelRowValue(int signalRow, int record) { return int(uint32_t(signalRow) << 16 | uint32_t(record)); }
constexpr int ChannelRowRecord(int value) { return value & 0xFF; }
constexpr int ChannelRowSignal(int value) { return int(uint32_t(value) >> 16); }

class CReportCtrl : public QTableWidget {
    Q_OBJECT
public:
    enum { IDC_CHANNEL_LIST = 1113 };
    // Row state bits of GetRowState and SetRowState; GetRowState returns one
    // bit of each pair.
    enum : unsigned {
        ROW_SELECTED = 2,
        ROW_UNSELECTED = 4,
        ROW_CHECKED = 8,
        ROW_UNCHECKED = 16,
        ROW_FOCUSED = 32,
        ROW_UNFOCUSED = 64,
    };
    // Extended list styles, as the list view numbers them.
    enum : uint32_t {
        LVS_EX_GRIDLINES = 0x1,
        LVS_EX_SUBITEMIMAGES = 0x2,
        LVS_EX_CHECKBOXES = 0x4,
        LVS_EX_FULLROWSELECT = 0x20,
    };
    // Column formats of InsertColumn.
    enum { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
    // Item state bits carried by ItemChanged; the state image index (1
    // unchecked, 2 checked, 0 none) sits in bits 12-15.
    enum : unsigned { LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000 };
    static constexpr COLORREF DEFAULT_COLOUR = 0xFFFFFFFFu; // SetSwatchColor: the window colour

    explicit CReportCtrl(QWidget *parent = nullptr);
    ~CReportCtrl() override;

    // Row and column operations; rows and columns by index.
    int InsertRow(int row, const QString &text);
    void AddRowColours(int row);
    void SetRowValue(int row, int32_t value);
    int32_t GetRowValue(int row) const;
    void SetCellText(int row, int column, const QString &text);
    int InsertColumn(int column, const QString &title, int format, int width);
    void InsertColumnColours(int column);
    void SetSwatchColor(int row, COLORREF colour);
    void DeleteRow(int row, bool selectNext);
    int DeleteAllRows();
    int MoveRow(int from, int to);
    unsigned GetRowState(int row) const;
    bool SetRowState(int row, unsigned flags);
    void FitToParent();

    // The list view's own operations the list bar uses.
    int GetItemCount() const { return rowCount(); }
    bool GetCheck(int row) const;
    bool SetCheck(int row, bool check = true);
    QString GetItemText(int row, int column) const;
    bool SetItemText(int row, int column, const QString &text);
    int GetItemImage(int row, int column) const;
    bool SetItemImage(int row, int column, int image);
    // The image strip of sub-item images.
    void SetImageList(const std::vector<QPixmap> &images);
    // The first selected row after 'after' (-1: from the top); -1 for none.
    int GetNextSelectedItem(int after = -1) const;
    int GetFirstSelectedItem() const { return GetNextSelectedItem(-1); }
    int GetSelectedCount() const;
    uint32_t GetExtendedStyle() const { return m_nExStyle; }
    void SetExtendedStyle(uint32_t style);
    // The row under the point (viewport coordinates), or -1; the column into *pColumn.
    int SubItemHitTest(const QPoint &pt, int *pColumn) const;

    // A cell's colours as its row record holds them (the window colours for
    // a cell without a record).
    COLORREF GetCellTextColor(int row, int column) const;
    COLORREF GetCellBackColor(int row, int column) const;
    // Rows' colour records alive (each row of the list has one).
    int GetRecordCount() const { return int(m_Records.size()); }
    // The system colours a new cell takes.
    static COLORREF WindowTextColour();
    static COLORREF WindowColour();

signals:
    // LVN_ITEMCHANGED: a row's selection, focus or check state changed.
    void ItemChanged(int row, unsigned oldState, unsigned newState);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The double-click's calls into the list bar and the chart view.
    virtual void NotifyScaleRadixChanged(int choice, int column, int record);
    virtual void NotifyPropertiesChanged(int row);
    // Shows the signal properties of record k; true when closed with OK.
    virtual bool ShowSignalProperties(int record);

private:
    struct tagRowColours {
        int32_t nValue = 0;
        std::vector<COLORREF> text;
        std::vector<COLORREF> back;
    };
    void PreSubclassWindow();
    tagRowColours *Record(int row) const;
    void SetRecord(int row, tagRowColours *record);
    void FreeRecord(tagRowColours *record);
    QTableWidgetItem *Cell(int row, int column);
    unsigned ItemState(int row) const;
    void OnPress(QMouseEvent *event, bool doubleClick);
    void OnDblClick(int row, int column);
    void OnSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void OnCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void EmitStateChange(int row, unsigned oldState, unsigned newState);
    unsigned CheckImageState(bool checked) const;
    void Redraw();

    std::list<tagRowColours> m_Records;
    std::vector<QPixmap> m_Images;
    uint32_t m_nExStyle = 0;

    const QString m_strYes = QStringLiteral("Y");
    const QString m_strNo = QStringLiteral("N");
    const QString m_strDec = QStringLiteral("10");
    const QString m_strHex = QStringLiteral("16");
    // The double-click in progress.
    int m_nDblRow = -1;
    int m_nDblColumn = -1;
    int m_nDblRecord = -1;
    int m_nDblChoice = 0;
};
