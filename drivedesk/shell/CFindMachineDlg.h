// Dialog 425: the drives a search found, one ticked row each (unidentified
// drives unticked). The user may rename a drive, pick another version of its
// model and untick drives; OK hands back the ticked drives, each checked
// against the project and against the other ticked drives.
#pragma once

#include "DialogControls.h"
#include "TreeList.h"
#include "WinMessage.h"
#include "projstore/projstore.h"

#include <QDialog>

#include <memory>
#include <vector>

class CTreeListCtrl;
class QPushButton;

class CFindMachineDlg : public QDialog, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 425, IDC_LIST = 12555 };
    static constexpr int MAX_DRIVES = tagProjectSaveInfo::MAX_CONVERTER;

    explicit CFindMachineDlg(QWidget *parent = nullptr);
    ~CFindMachineDlg() override;

    int DoModal();
    void reject() override { done(IDCANCEL); }
    CTreeListCtrl *GetList() const { return m_pList.get(); }

    // Copies the records (at most MAX_DRIVES) and sets the count.
    void SetFoundDrives(const tagConverterInfo *drives, int count);
    int BuildVersionList(const QString &modelText);

    std::vector<tagConverterInfo> m_Found;
    std::vector<tagConverterInfo> m_Chosen;
    // Found drives until OK succeeds, then the chosen ones.
    int m_nCount = 0;
    // At most this many may be chosen (the project's room).
    int m_nMaxChosen = MAX_DRIVES;

    void OnOK();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void LayoutList();
    void OnClickList();
    void OnSelchangedList();
    LRESULT OnBeginEditList(HTREEITEM item, int column);
    LRESULT OnEndEditList(NMTVDISPINFOW *info);
    int RowOf(HTREEITEM item) const;

    std::unique_ptr<CTreeListCtrl> m_pList;
    std::vector<HTREEITEM> m_Rows;
    QString m_strTextBeforeEdit;
    std::u16string m_KeptText;
    std::vector<std::u16string> m_Versions;
    std::vector<const char16_t *> m_VersionPointers;
    QPushButton *m_pOk = nullptr;
    QPushButton *m_pCancel = nullptr;
    bool m_bInitialised = false;
};

// True when two drive records may not both be in one project: the same
// name, a shared UDP port on one address, or one COM port with another line
// setting or the same station.
bool DriveRecordsClash(const tagConverterInfo &a, const tagConverterInfo &b);
