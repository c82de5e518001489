/*
 * Reads the available languages from Language/language.ini below the application path and makes
 * one of them current by its code. Loading has to come before selecting, because selection
 * searches only the loaded entries and returns false when there are none. A successful selection
 * writes the chosen code to the settings file and sets g_LanguageFilePath to that language's file.
 * The list owns its heap-allocated entries, so pointers to them last only until the next load or
 * free.
 */
#include "CLanguageList.h"

#include "NumberText.h"
#include "PrivateProfile.h"
#include "Settings.h"

#include <QFile>
#include <QRegularExpression>

#include <set>
#include <vector>

namespace {
constexpr QLatin1String kListSection("LNAGUAGE");

// The numbers n of the "LAN_<n>_NAME" keys the list holds, up to count, in
// order: a COUNT far beyond the entries costs nothing.
std::vector<int> EntryNumbers(const QString &listFile, int count)
{
    QFile file(listFile);
    if (count <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Key names are ASCII in every encoding the list may use but UTF-16.
    const QString text = bytes.startsWith("\xff\xfe")
                             ? QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                  (bytes.size() - 2) / 2)
                             : QString::fromLatin1(bytes);
    // Leading zeros stay outside the capture, and ten digits always fit a long long, so a number
    // too large for int is rejected by the range test before the cast. The scan ignores sections;
    // a key found elsewhere only costs a lookup that comes back empty.
    static const QRegularExpression key(QStringLiteral("^\\s*LAN_0*(\\d{1,10})_NAME\\s*="),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::MultilineOption);
    // The set sorts and removes duplicates: keys numbered 3, 1, 3 and 9 with a count of 5 give 1,
    // 3.
    std::set<int> numbers;
    for (auto it = key.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const long long n = it.next().captured(1).toLongLong(&ok);
        if (ok && n >= 1 && n <= count)
            numbers.insert(int(n));
    }
    return {numbers.begin(), numbers.end()};
}
} // namespace

CLanguageList::~CLanguageList()
{
    FreeLanguageList();
}

void CLanguageList::LoadLanguageList(const QString &appPath)
{
    // Without this, a second load would append to the old entries.
    FreeLanguageList();
    m_strAppPath = appPath;
    const QString listFile = appPath + QStringLiteral("Language/language.ini");
    const int count = DecimalToInt(GetPrivateProfileString(kListSection, QStringLiteral("COUNT"),
                                                           QStringLiteral("0"), listFile));
    for (int n : EntryNumbers(listFile, count)) {
        // Read in this order and stop at the first empty field.
        QString name = GetPrivateProfileString(kListSection, QStringLiteral("LAN_%1_NAME").arg(n), QString(), listFile);
        if (name.isEmpty())
            continue;
        QString file = GetPrivateProfileString(kListSection, QStringLiteral("LAN_%1_FILE").arg(n), QString(), listFile);
        if (file.isEmpty())
            continue;
        QString index = GetPrivateProfileString(kListSection, QStringLiteral("LAN_%1_INDEX").arg(n), QString(), listFile);
        if (index.isEmpty())
            continue;
        auto *entry = new tagLanguage{name, file, index, 0};
        m_LanguageList.append(entry);
    }
    m_pCurLanguage = nullptr;
}

bool CLanguageList::SelectLanguage(const QString &code, bool *settingWritten)
{
    if (settingWritten)
        *settingWritten = false;
    QString wanted = code;
    // An empty code means the stored language, EN if none is stored. Only this path refreshes the
    // title and version.
    if (wanted.isEmpty()) {
        wanted = GetPrivateProfileString(kSettingSection, QStringLiteral("Language"),
                                         QStringLiteral("EN"), g_SettingIniPath);
        g_SoftTitle = GetPrivateProfileString(kSettingSection, QStringLiteral("SoftTitle"), QString(), g_SettingIniPath);
        g_SoftVersion = GetPrivateProfileString(kSettingSection, QStringLiteral("SoftVersion"), QString(), g_SettingIniPath);
    }
    if (m_LanguageList.isEmpty())
        return false;

    // An unknown code falls back to the first entry, whose code then replaces the stored one.
    tagLanguage *chosen = m_LanguageList.front();
    for (tagLanguage *entry : m_LanguageList) {
        if (entry->INDEX == wanted) { // codes compare case-sensitively
            chosen = entry;
            break;
        }
    }
    m_pCurLanguage = chosen;
    bool written = WritePrivateProfileString(kSettingSection, QStringLiteral("Language"), chosen->INDEX,
                                             g_SettingIniPath);
    // A failed write is reported only here; the selection still holds and returns true.
    if (settingWritten)
        *settingWritten = written;
    g_LanguageFilePath = m_strAppPath + QStringLiteral("Language/") + chosen->FILE;
    return true;
}

void CLanguageList::FreeLanguageList()
{
    while (!m_LanguageList.isEmpty()) {
        tagLanguage *entry = m_LanguageList.takeFirst();
        // This global may point into the list, so it is cleared before the entry is deleted.
        if (g_pCurLanguage == entry)
            g_pCurLanguage = nullptr;
        delete entry;
    }
    m_pCurLanguage = nullptr;
}
