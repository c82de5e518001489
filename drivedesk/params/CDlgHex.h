// The multi-base value dialog (template 411): one 16-bit value as bits, in
// decimal and in hexadecimal.
// An interim dialog: the parameter views open it and read its result; the
// dialog itself comes with the parameter dialogs (until then it ends with
// Cancel at once).
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class CDlgHex : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 411;

    explicit CDlgHex(QWidget *parent = nullptr);

    int DoModal();

    uint16_t m_nOrigValue = 0;
    uint16_t m_nNewValue = 0;
    int m_nCodeWord = 0;
    QString m_strModel;
    QString m_strVariant;
};
