// The multi-base value dialog (template 411): one 16-bit code value as
// sixteen bit buttons, in decimal and in hexadecimal, once as it was and
// once as the user changes it. It only edits the number: after OK the
// caller stores, writes and records m_nNewValue itself. A read-only code
// opens read-only (no bit, no edit, no OK).
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLineEdit;
class QPushButton;
struct tagFunCode;

class CDlgHex : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 411,
        IDC_ORIG_GROUP = 1186, IDC_NEW_GROUP = 1187,
        IDC_ORIG_BITS_LABEL = 1188, IDC_NEW_BITS_LABEL = 1189,
        IDC_ORIG_DEC_LABEL = 1190, IDC_NEW_DEC_LABEL = 1191,
        IDC_ORIG_HEX_LABEL = 1192, IDC_NEW_HEX_LABEL = 1193,
        IDC_ORIG_DEC = 1151, IDC_ORIG_HEX = 1152, IDC_NEW_DEC = 1155, IDC_NEW_HEX = 1156,
    };
    static constexpr int BIT_COUNT = 16;
    // Bit k of the value passed in is control 1136 - k; of the new value
    // 1154 (bit 0), 1153 (bit 1), then 1152 - k.
    static constexpr int OrigBitId(int k) { return 1136 - k; }
    static constexpr int NewBitId(int k) { return k == 0 ? 1154 : k == 1 ? 1153 : 1152 - k; }

    explicit CDlgHex(QWidget *parent = nullptr);
    ~CDlgHex() override;

    // Before DoModal: the value, the code word (group << 16) + index and the
    // drive's model and variant, whose tables give the code's limits.
    void SetInput(uint16_t value, int codeWord, const QString &model, const QString &variant);
    int DoModal();

    void OnInitDialog();
    void OnBitClicked(int k);
    void OnDecChange();
    void OnHexChange();
    void OnOK();

    uint16_t m_nOrigValue = 0;
    uint16_t m_nNewValue = 0;
    int m_nCodeWord = 0;
    QString m_strModel;
    QString m_strVariant;
    QPushButton *m_pOrigBits[BIT_COUNT] = {};
    QPushButton *m_pNewBits[BIT_COUNT] = {};
    QLineEdit *m_editOrigDec = nullptr;
    QLineEdit *m_editOrigHex = nullptr;
    QLineEdit *m_editNewDec = nullptr;
    QLineEdit *m_editNewHex = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    const tagFunCode *Code() const;
    // Toggles bit k of the new value and shows it on its button and in
    // both edits, except an edit the user emptied while typing in it.
    void ToggleBit(int k, const QLineEdit *typing = nullptr);
    // The edit's typed value reached bit by bit, as button presses would.
    void FollowTypedValue(QLineEdit *edit, uint16_t value);

    bool m_bInitialised = false;
};
