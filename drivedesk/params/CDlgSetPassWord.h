// The drive password dialog (template 418), opened on the drive's password
// code: the new password twice, written to the drive as one register. Both
// entries are masked; nothing is kept, listed or recorded.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class CMachine;
class QLineEdit;

class CDlgSetPassWord : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 418, IDC_NEW = 1153, IDC_CONFIRM = 1156, IDC_NEW_LABEL = 1213, IDC_CONFIRM_LABEL = 1214 };
    // The drive takes the password at the register of P07.00.
    static constexpr int PASSWORD_GROUP = 7;
    static constexpr int PASSWORD_INDEX = 0;

    explicit CDlgSetPassWord(QWidget *parent = nullptr);
    ~CDlgSetPassWord() override;

    int DoModal();
    void OnInitDialog();
    void OnOK();

    // The word an entry stands for: digits only, at most 65535 (however
    // many digits); an empty entry is 0. Nothing for anything else.
    static std::optional<uint16_t> ParseEntry(const QString &text);

    CMachine *m_pMachine = nullptr;
    QLineEdit *m_editNew = nullptr;
    QLineEdit *m_editConfirm = nullptr;

private:
    bool m_bInitialised = false;
};
