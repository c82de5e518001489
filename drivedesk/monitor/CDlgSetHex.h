// Dialog 426: the value of a run-control variable, typed in decimal; for a
// hexadecimal variable also in hexadecimal or bit by bit, the three views
// kept in step. OK takes the decimal text only within the caller's limits.
// It always starts from 0.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CDlgSetHex : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 426,
        IDC_GROUP = 1215, IDC_LABEL_BITS = 1188, IDC_LABEL_DEC = 1190, IDC_LABEL_HEX = 1192,
        IDC_DEC = 1155, IDC_HEX = 1156,
    };
    static constexpr int BIT_COUNT = 16;
    // The control of bit k: 1154 for bit 0, 1153 for bit 1, then 1152 - k.
    static constexpr int BitControlId(int k) { return k == 0 ? 1154 : k == 1 ? 1153 : 1152 - k; }

    explicit CDlgSetHex(QWidget *parent = nullptr);
    ~CDlgSetHex() override;

    // Set by the caller before DoModal.
    int m_nDisplayType = 1;
    double m_dMin = 0;
    double m_dMax = 0;

    int DoModal();
    // The decimal text OK took.
    QString GetResultText() const { return m_strResult; }

    void OnInitDialog();
    void ToggleBit(int k);
    void OnDecChange();
    void OnHexChange();
    void OnOK();

    int m_nValue = 0;
    QString m_strResult;
    QPushButton *m_pBits[BIT_COUNT] = {};
    QLineEdit *m_editDec = nullptr;
    QLineEdit *m_editHex = nullptr;

private:
    bool IsHex() const { return m_nDisplayType == 2; }
    // Shows the value on the bit buttons and, where asked, in the fields.
    void ShowValue(int value, bool dec, bool hex);

    bool m_bInitialised = false;
};
