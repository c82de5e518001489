// printf-style formatting of texts that come from a language file. The text
// decides the conversions, so it is checked against the arguments first: it
// is formatted only when every conversion fits its argument (d i u x X o c
// for integers, f F e E g G for numbers, s for texts) and the counts agree;
// otherwise the text comes back literally. Numbers never depend on the user's
// locale.
#pragma once

#include <QString>

#include <initializer_list>
#include <string>

class CFormatArg {
public:
    enum class enKind { Int, UInt, Double, Text };

    CFormatArg(int v) : m_Kind(enKind::Int), m_Int(v) {}
    CFormatArg(long v) : m_Kind(enKind::Int), m_Int(v) {}
    CFormatArg(long long v) : m_Kind(enKind::Int), m_Int(v) {}
    CFormatArg(unsigned v) : m_Kind(enKind::UInt), m_UInt(v) {}
    CFormatArg(unsigned long v) : m_Kind(enKind::UInt), m_UInt(v) {}
    CFormatArg(unsigned long long v) : m_Kind(enKind::UInt), m_UInt(v) {}
    CFormatArg(double v) : m_Kind(enKind::Double), m_Double(v) {}
    CFormatArg(const QString &v) : m_Kind(enKind::Text), m_Text(v) {}
    CFormatArg(const char *v) : m_Kind(enKind::Text), m_Text(QString::fromUtf8(v ? v : "")) {}
    CFormatArg(const std::string &v) : m_Kind(enKind::Text), m_Text(QString::fromStdString(v)) {}

    enKind Kind() const { return m_Kind; }
    long long Int() const { return m_Int; }
    unsigned long long UInt() const { return m_UInt; }
    double Double() const { return m_Double; }
    const QString &Text() const { return m_Text; }

private:
    enKind m_Kind;
    long long m_Int = 0;
    unsigned long long m_UInt = 0;
    double m_Double = 0;
    QString m_Text;
};

// True when format's conversions fit args exactly (see above).
bool FormatFits(const QString &format, std::initializer_list<CFormatArg> args);

QString FormatTextList(const QString &format, std::initializer_list<CFormatArg> args);

// FormatText(GetLangText("IDS_X_str1"), name, count)
template <typename... Args>
QString FormatText(const QString &format, const Args &...args)
{
    return FormatTextList(format, {CFormatArg(args)...});
}
