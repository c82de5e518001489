/*
 * Reads and writes single values of an ini file, loading the file anew for each access and keeping
 * no content between calls. A read decodes the bytes, splits the text into line offsets, lets
 * FindKey locate the section and key, and parses the line it names. A write takes the same path,
 * makes its edit in the decoded text and encodes that in the encoding found on loading. Load,
 * search and save run under one non-recursive lock, so code holding it must not call a public
 * function from here.
 */
#include "PrivateProfile.h"
#include "NumberText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <mutex>
#include <optional>
#include <vector>

namespace {

// Serialises reads and read-modify-writes within the process, so that two
// writers of the same file never lose each other's change.
std::mutex g_ProfileLock;

enum class enFileEncoding { Utf8, Utf8Bom, Utf16LeBom, Latin1 };

struct ProfileText {
    enFileEncoding encoding = enFileEncoding::Utf8;
    QString text;
};

// Decodes the whole file. nullopt when it does not exist or cannot be read.
std::optional<ProfileText> LoadProfile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    ProfileText result;
    if (bytes.startsWith("\xFF\xFE")) {
        result.encoding = enFileEncoding::Utf16LeBom;
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        result.text = decoder(bytes.mid(2));
        return result;
    }
    QByteArrayView body(bytes);
    result.encoding = enFileEncoding::Utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        result.encoding = enFileEncoding::Utf8Bom;
        body = body.sliced(3);
    }
    // Stateless makes a sequence cut off at the end of the file count as an error too, instead of
    // being held back for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError()) {
        // Not UTF-8: keep the bytes as they are so that a write preserves them.
        result.encoding = enFileEncoding::Latin1;
        // Taken from bytes, not body: a mark in front of invalid UTF-8 becomes three ordinary
        // characters and is written back as such.
        text = QString::fromLatin1(bytes);
    }
    result.text = std::move(text);
    return result;
}

// The reverse of LoadProfile, which leaves the byte-order mark out of text; it is put back here.
// nullopt means that an edit brought in a character above 0xFF that Latin1 cannot hold.
std::optional<QByteArray> EncodeProfile(const ProfileText &profile)
{
    switch (profile.encoding) {
    case enFileEncoding::Utf16LeBom: {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        QByteArray out = encoder(profile.text);
        return QByteArray("\xFF\xFE", 2) + out;
    }
    case enFileEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + profile.text.toUtf8();
    case enFileEncoding::Utf8:
        return profile.text.toUtf8();
    case enFileEncoding::Latin1:
        for (QChar c : profile.text) {
            if (c.unicode() > 0xFF)
                return std::nullopt;
        }
        return profile.text.toLatin1();
    }
    return std::nullopt;
}

// One physical line: [begin, end) of its text without the line break.
struct Line {
    qsizetype begin;
    qsizetype end;
};

// Gives offsets into text, valid until text is edited. "a\r\nb" gives {0, 1} and {3, 4}; a break
// at the very end starts no further line, and empty text has no lines.
std::vector<Line> SplitLines(const QString &text)
{
    std::vector<Line> lines;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        qsizetype next = nl < 0 ? size : nl + 1;
        qsizetype end = nl < 0 ? size : nl;
        if (end > pos && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        lines.push_back({pos, end});
        pos = next;
    }
    return lines;
}

// The section name of a line "[name]", or nullopt for any other line.
std::optional<QStringView> SectionName(QStringView line)
{
    line = line.trimmed();
    if (!line.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // Text behind the bracket is ignored and a missing bracket is tolerated: "[Main] x" and
    // "[Main" both name Main.
    qsizetype close = line.indexOf(QLatin1Char(']'));
    QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
    return name.trimmed();
}

struct KeyLine {
    QStringView key;
    QStringView value;
};

// The views point into the line passed in and last only as long as its text. The split is at the
// first "=": "a = b=c" gives key "a" and value "b=c".
std::optional<KeyLine> ParseKeyLine(QStringView line)
{
    QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
        return std::nullopt;
    qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return KeyLine{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

QStringView StripQuotes(QStringView value)
{
    // Two characters at least, so that a lone quote is not taken for both ends of a pair.
    if (value.size() >= 2) {
        QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key lives in the file, as line indices.
struct KeyLocation {
    int sectionLine = -1;     // the "[section]" line, -1 when absent
    int keyLine = -1;         // the key's line, -1 when absent
    int lastContentLine = -1; // last key line of the section, or its header
};

// With the lines "[A]", "x=1", "", "; note" and "[B]", a search for y in A gives sectionLine 0,
// keyLine -1 and lastContentLine 1. The scan goes on after a match, because a write needs the last
// content line of the section.
KeyLocation FindKey(const QString &text, const std::vector<Line> &lines,
                    QStringView section, QStringView key)
{
    KeyLocation loc;
    for (int i = 0; i < int(lines.size()); ++i) {
        QStringView line = QStringView(text).mid(lines[i].begin, lines[i].end - lines[i].begin);
        if (auto name = SectionName(line)) {
            if (loc.sectionLine >= 0)
                break; // the first section of the name is the only one looked at
            if (SameName(*name, section)) {
                loc.sectionLine = i;
                loc.lastContentLine = i;
            }
            continue;
        }
        if (loc.sectionLine < 0)
            continue;
        // Blank and comment lines before the next section belong to that one.
        auto kv = ParseKeyLine(line);
        if (!kv)
            continue;
        loc.lastContentLine = i;
        if (loc.keyLine < 0 && SameName(kv->key, key))
            loc.keyLine = i;
    }
    return loc;
}

QString CutToBuffer(QString text, int bufferSize)
{
    if (bufferSize <= 0)
        return QString();
    // One place is kept for a terminator: bufferSize 5 leaves at most 4 characters, or 3 when the
    // fourth would be the first half of a surrogate pair.
    if (text.size() > bufferSize - 1) {
        qsizetype n = bufferSize - 1;
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            --n; // never leave half a character behind
        text.truncate(n);
    }
    return text;
}

bool HasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// The line break style of the file: that of its first line, else "\n".
QString LineBreakOf(const QString &text)
{
    qsizetype nl = text.indexOf(QLatin1Char('\n'));
    if (nl > 0 && text.at(nl - 1) == QLatin1Char('\r'))
        return QStringLiteral("\r\n");
    return QStringLiteral("\n");
}

} // namespace

QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultText, const QString &filePath,
                                int bufferSize)
{
    QString fallback = defaultText;
    while (!fallback.isEmpty() && fallback.back() == QLatin1Char(' '))
        fallback.chop(1);
    fallback = CutToBuffer(fallback, bufferSize);
    if (filePath.isEmpty() || key.isEmpty())
        return fallback;

    std::lock_guard<std::mutex> lock(g_ProfileLock);
    auto profile = LoadProfile(filePath);
    if (!profile)
        return fallback;
    const std::vector<Line> lines = SplitLines(profile->text);
    KeyLocation loc = FindKey(profile->text, lines, section, key);
    if (loc.keyLine < 0)
        return fallback;
    const Line &l = lines[loc.keyLine];
    // FindKey accepted this line through the same ParseKeyLine, so kv holds a value here.
    auto kv = ParseKeyLine(QStringView(profile->text).mid(l.begin, l.end - l.begin));
    // Quotes come off before the cut; the other way round a long quoted value would lose its
    // closing quote and keep the opening one.
    return CutToBuffer(StripQuotes(kv->value).toString(), bufferSize);
}

int GetPrivateProfileInt(const QString &section, const QString &key, int defaultValue,
                         const QString &filePath)
{
    // A marker no ini line can hold tells an absent key from any value.
    static const QString absent = QStringLiteral("\n");
    // The marker comes back unchanged, since only blanks are dropped from a default. A line "key="
    // counts as present and gives 0, not defaultValue.
    QString text = GetPrivateProfileString(section, key, absent, filePath);
    if (text == absent)
        return defaultValue;
    return DecimalToInt(text);
}

bool IsTextProfileWithSection(const QString &section, const QString &filePath)
{
    std::lock_guard<std::mutex> lock(g_ProfileLock);
    auto profile = LoadProfile(filePath);
    // Latin1 accepts whatever bytes there are, so a section found that way would not show that the
    // file is text.
    if (!profile || profile->encoding == enFileEncoding::Latin1)
        return false;
    for (const Line &l : SplitLines(profile->text)) {
        auto name = SectionName(QStringView(profile->text).mid(l.begin, l.end - l.begin));
        if (name && SameName(*name, section))
            return true;
    }
    return false;
}

bool WritePrivateProfileString(const QString &section, const QString &key,
                               const QString &value, const QString &filePath)
{
    if (filePath.isEmpty() || key.trimmed().isEmpty() || section.trimmed().isEmpty())
        return false;
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    // Each of these would read back as something else: the key would end at its first "=", the
    // section name at its first "]", and a key starting with ";" or "[" would be a comment or a
    // header.
    if (key.contains(QLatin1Char('=')) || section.contains(QLatin1Char(']')) ||
        key.trimmed().startsWith(QLatin1Char(';')) || key.trimmed().startsWith(QLatin1Char('[')))
        return false;

    std::lock_guard<std::mutex> lock(g_ProfileLock);
    ProfileText profile;
    QByteArray oldBytes;
    bool exists = QFile::exists(filePath);
    if (exists) {
        // A file that exists but cannot be read ends the write; going on with empty text would
        // replace its whole content with one key.
        auto loaded = LoadProfile(filePath);
        if (!loaded)
            return false;
        profile = std::move(*loaded);
        if (auto bytes = EncodeProfile(profile))
            oldBytes = *bytes;
    }

    QString &text = profile.text;
    const QString br = LineBreakOf(text);
    // These offsets fit only the unedited text; a second edit would need a new split.
    const std::vector<Line> lines = SplitLines(text);
    KeyLocation loc = FindKey(text, lines, section, key);

    if (loc.keyLine >= 0) {
        const Line &l = lines[loc.keyLine];
        auto kv = ParseKeyLine(QStringView(text).mid(l.begin, l.end - l.begin));
        // The key keeps the file's spelling, while blanks around "=" and old quotes go: "Name =
        // 'x'" set to y becomes "Name=y". The key is copied before the replace, which may move the
        // text that the view points into.
        QString newLine = kv->key.toString() + QLatin1Char('=') + value;
        text.replace(l.begin, l.end - l.begin, newLine);
    } else if (loc.sectionLine >= 0) {
        const Line &after = lines[loc.lastContentLine];
        QString insert = key.trimmed() + QLatin1Char('=') + value;
        qsizetype pos = after.end;
        // after.end lies before the line's own break, so this finds that break, and the new key
        // lands ahead of the blank lines and comments that follow. Without a break the section's
        // last line ends the file, and one has to be added first.
        qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        if (nl >= 0) // behind the line break of the section's last line
            text.insert(nl + 1, insert + br);
        else
            text.append(br + insert + br);
    } else {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += br;
        text += QLatin1Char('[') + section.trimmed() + QLatin1Char(']') + br +
                key.trimmed() + QLatin1Char('=') + value + br;
    }

    // Encoding comes before the file is opened, so a value the encoding cannot hold leaves the
    // file untouched.
    auto bytes = EncodeProfile(profile);
    if (!bytes)
        return false;
    if (exists && *bytes == oldBytes)
        return true;

    // The new content goes to a temporary file that commit puts in place of the old one. With the
    // fallback, the file itself is written when its folder lets no temporary file be created.
    QSaveFile file(filePath);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
