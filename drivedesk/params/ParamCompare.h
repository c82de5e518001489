// The compare with defaults without a window: whether a code's value text,
// as the parameter tree shows it, differs from its default text. Numbers
// are compared, not texts: a text that starts "0x" or "0X" is read as
// hexadecimal, any other by its leading decimal number, so a raw decimal
// default and its "0x%04X" text are equal.
#pragma once

#include <QString>

struct tagFunCode;

// The value text of an option code cut before its first colon (":" or the
// full-width one): the option's number without its text. Other codes'
// texts are returned as they are.
QString CompareValueText(const tagFunCode &code, const QString &value);
// By display type: options by their numbers; scaled decimals rounded to
// their scale's decimals; hexadecimal words by value; masked codes and a
// default that depends on the drive type (typeDependent, the text of
// "IDS_TYPE_MACHINE") never differ. A scaled or hexadecimal text that
// holds no number is compared as a text.
bool CodeDiffersFromDefault(const tagFunCode &code, const QString &value, const QString &def,
                            const QString &typeDependent);
