#include "LanguageText.h"

#include "PrivateProfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <mutex>

tagLanguage *g_pCurLanguage = nullptr;
QString g_LanguageFilePath;
QString g_SoftTitle;
QString g_SoftVersion;

namespace {

constexpr QLatin1String kStringSection("String");
constexpr qint64 kSettleMs = 1000;

// Reading a text means reading the whole file, and the monitoring views
// look texts up for every message of every drive: the texts found are kept
// while the file keeps its path, size and time of change. A file changed in
// the last second is read every time, since two changes within the clock's
// step of the file system would look alike. The drives' link threads look
// texts up too.
struct tagTextCache {
    std::mutex lock;
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QHash<QString, QString> texts;
};

tagTextCache &TextCache()
{
    static tagTextCache cache;
    return cache;
}

QString ReadLangText(const QString &key)
{
    QString text = GetPrivateProfileString(kStringSection, key, kNotFoundText, g_LanguageFilePath);
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

} // namespace

QString CurrentLanguageIndex()
{
    return g_pCurLanguage ? g_pCurLanguage->INDEX : QStringLiteral("EN");
}

QString GetLangText(const QString &key)
{
    const QString path = g_LanguageFilePath;
    const QFileInfo file(path);
    const qint64 size = file.exists() ? file.size() : -1;
    const QDateTime modified = file.exists() ? file.lastModified().toUTC() : QDateTime();
    if (modified.isValid() && modified.msecsTo(QDateTime::currentDateTimeUtc()) < kSettleMs)
        return ReadLangText(key);
    tagTextCache &cache = TextCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.path != path || cache.size != size || cache.modified != modified) {
        cache.texts.clear();
        cache.path = path;
        cache.size = size;
        cache.modified = modified;
    }
    auto it = cache.texts.constFind(key);
    if (it == cache.texts.constEnd())
        it = cache.texts.insert(key, ReadLangText(key));
    return *it;
}

bool IsLanguageFile(const QString &path)
{
    return IsTextProfileWithSection(kStringSection, path);
}
