#include "LanguageText.h"

#include "PrivateProfile.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <mutex>

tagLanguage *g_pCurLanguage = nullptr;
QString g_LanguageFilePath;
QString g_SoftTitle;
QString g_SoftVersion;

namespace {

constexpr QLatin1String kStringSection("String");
constexpr int64_t kSettleNs = 1000000000;

// Reading a text means reading the whole file, and the monitoring views
// look texts up for every message of every drive: the texts found are kept
// while the file keeps its path, size and time of change. A file changed in
// the last second is read every time, since two changes within the clock's
// step of the file system would look alike. The drives' link threads look
// texts up too, so the file's time is read with stat and never through
// the time zone (the C library's time-zone set-up is not safe to race).
struct tagTextCache {
    std::mutex lock;
    QString path;
    int64_t size = -1;
    int64_t modified = 0; // ns since the epoch
    QHash<QString, QString> texts;
};

tagTextCache &TextCache()
{
    static tagTextCache cache;
    return cache;
}

int64_t Nanoseconds(const timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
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
    struct stat st {};
    const bool exists = !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
    const int64_t size = exists ? int64_t(st.st_size) : -1;
    const int64_t modified = exists ? Nanoseconds(st.st_mtim) : 0;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (exists && Nanoseconds(now) - modified < kSettleNs)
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
