// What the three history views of the bottom pane share (form 375): one
// day of a drive's stored records at a time, chosen with the buttons today,
// previous day, next day and specified day and the year, month and day
// combos; the date check (no day after today, none a year old or older);
// the rows made to match a day's records; the layout beside the list.
// Each view supplies its query of the shown day.
#pragma once

#include "CMonitorFormView.h"
#include "HistoryDate.h"
#include "HistoryRecords.h"

class CMachine;
class QComboBox;
class QPushButton;

class CHistoryDayView : public CMonitorFormView {
    Q_OBJECT
public:
    enum {
        IDD_HISTORY = 375,
        IDC_TODAY = 1118, IDC_PREVIOUS_DAY = 1014, IDC_NEXT_DAY = 1119, IDC_SPECIFIED_DAY = 1120,
        IDC_YEAR = 1089, IDC_MONTH = 1092, IDC_DAY = 1020, IDC_PAGE = 1022,
    };
    // Records per page and at most on screen.
    static constexpr int PAGE_SIZE = 1000;

    ~CHistoryDayView() override;

    // The day buttons.
    void OnToday();
    void OnNextDay();
    void OnPreviousDay();
    void OnSpecifiedDay();
    // The combos: a new year lists January's days, a new month its days;
    // neither changes the shown date.
    void OnYearChanged();
    void OnMonthChanged();
    // Shows the records of the shown date; false when the date was refused
    // or the day's records could not be had.
    virtual bool QueryDay() = 0;

    QComboBox *Combo(int id) const;
    QPushButton *Button(int id) const;

    tagHistoryDate m_ShownDate;
    CMachine *m_pMachine = nullptr;

protected:
    // pageLayout: the state history's layout with its page combo; otherwise
    // the page combo is hidden and the buttons get their texts one by one.
    CHistoryDayView(bool pageLayout, QWidget *parent);

    // Today into the combos and the shown date.
    void InitDateCombos();
    // The shown date into the combos.
    void SyncCombos();
    // The date check with its messages.
    bool CheckShownDay() const;
    bool ShowsToday() const;
    // The view's drive while it exists (a deleted drive is forgotten).
    CMachine *Drive();
    // Rows made n, to be filled anew.
    void SetRowCount(int n);
    // Every row's cells from texts (one list per row, one text per column).
    void FillRows(const std::vector<QStringList> &rows);
    // The rows of records, by the view's RowTexts.
    void FillRecords(CMachine *pMachine, const std::vector<tagHistoryRecord> &records);
    void ShowLastRow();
    // The cells of a record's row.
    virtual QStringList RowTexts(CMachine *pMachine, const tagHistoryRecord &record) const = 0;
    // For the views that show a whole day at once: every record of the shown
    // day in a row, the last one in sight; false when they cannot be had.
    bool ShowWholeDay(CMachine *pMachine, enHistoryKind kind);
    // Their query: the date check, a drive (else a message), the whole day.
    bool QueryWholeDay(enHistoryKind kind);
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void ConnectControls();
    // The controls beside the list, as wide as their texts need.
    void LayoutControls();
    void FillDayCombo(int year, int month);
    int ComboYear() const;
    // Steps the shown date; puts the old one back when the query fails.
    void StepDay(int days);

    bool m_bPageLayout;
    int m_nComboYear = 0; // this year of the year combo
};
