// The time-axis dialog (330): the visible span of the chart in seconds,
// more than 0 and at most 600, with at most two decimals.
#pragma once

#include <QDialog>

class QLineEdit;

class CDlgTimeAxis : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 330;
    static constexpr int IDC_SPAN = 307;
    static constexpr int IDC_UNIT = 1185;
    static constexpr float MAX_SECONDS = 600.0f;

    explicit CDlgTimeAxis(QWidget *parent = nullptr);
    int exec() override;

    // The span: set before exec, read after it accepted.
    float m_fValue = 10.0f;

    void OnChangeSpan();
    void OnOK();

private:
    void OnInitDialog();

    QLineEdit *m_pEdit = nullptr;
};
