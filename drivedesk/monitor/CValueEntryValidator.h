// The value entry dialog's rules without a screen: the texts the three
// views of a 16-bit value show, what each field accepts, and the limit check
// of OK.
#pragma once

#include <QString>
#include <QStringView>
#include <QValidator>

#include <optional>

// Limits are met within a tolerance of 0.00001 on either side.
bool InEntryLimits(double value, double min, double max);

// The 16-bit value of a decimal field of a hexadecimal variable (digits
// only, at most 65535) or of a hexadecimal field (at most four digits);
// nothing for an empty or malformed text.
std::optional<int> ReadDecimalWord(QStringView text);
std::optional<int> ReadHexWord(QStringView text);
// "%X" of a 16-bit value, as the hexadecimal field shows it.
QString HexWordText(int value);
// A decimal number of the decimal field (an optional leading "-", digits, at
// most one "." after a digit); nothing for an empty or malformed text.
std::optional<double> ReadEntryNumber(QStringView text);

// What a field of the dialog takes, typed or pasted. Every text a field can
// hold passes it; a keystroke or paste that would make another text is
// refused as a whole.
class CValueEntryValidator : public QValidator {
    Q_OBJECT
public:
    enum enMode {
        DecimalNumber,  // a variable shown in decimal: -12.5
        DecimalWord,    // the decimal field of a hexadecimal variable: 0 to 65535
        HexWord,        // the hexadecimal field: up to four digits, shown in upper case
    };
    explicit CValueEntryValidator(enMode mode, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    enMode Mode() const { return m_eMode; }

private:
    enMode m_eMode;
};
