// Code page 936 (GBK), the encoding of names and notes in the trend files,
// through the C library's iconv.
#pragma once

#include <QByteArray>
#include <QString>

// Characters GBK cannot hold become '?'.
QByteArray ToGbk(const QString &text);
// Bytes that are not GBK become U+FFFD.
QString FromGbk(const QByteArray &bytes);
