// The file-type dialog (template 436): before an export the operator picks
// a parameter file or a report. The caller reads m_nChoice afterwards.
#pragma once

#include <QDialog>

class CDlgFileType : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 436 };
    static constexpr int IDC_PARAMETER_FILE = 1222;
    static constexpr int IDC_REPORT = 1223;

    explicit CDlgFileType(QWidget *parent = nullptr);

    int DoModal();
    void OnParameterFile();
    void OnReport();

    // 0 nothing chosen (Escape, the close box), 1 parameter file, 2 report.
    int m_nChoice = 0;

private:
    void OnInitDialog();
};
