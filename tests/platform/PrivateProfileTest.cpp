/*
 * Checks the reading and writing of INI files through functions modelled on the Windows profile
 * calls. A test usually lays down exact bytes with WriteBytes, calls the function under test, and
 * then looks at the outcome in one of two ways: Read shows what a key means, ReadBytes shows
 * layout, line ends and encoding. The two byte helpers go around the profile functions, so a
 * mistake in the reader cannot hide one in the writer. Each test has a temporary folder of its
 * own.
 */
#include "PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

class PrivateProfileTest : public ::testing::Test {
protected:
    QString Path(const QString &name = QStringLiteral("test.ini")) const { return m_Dir.filePath(name); }

    // The file is opened without text translation, so "\r\n" and byte order marks reach the disk
    // as given.
    void WriteBytes(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini"))
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray ReadBytes(const QString &name = QStringLiteral("test.ini")) const
    {
        QFile f(Path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    // The default "DEF" makes an absent key differ from a key with an empty value.
    QString Read(const QString &section, const QString &key, const QString &def = QStringLiteral("DEF"))
    {
        return GetPrivateProfileString(section, key, def, Path());
    }

    QTemporaryDir m_Dir;
};

QByteArray Utf16LeWithBom(const QString &text)
{
    // The mark FF FE comes first, then each UTF-16 unit with its low byte in front: 电 is U+7535
    // and is written as 35 75. The length 2 is given so that the mark is taken as two raw bytes.
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// One row of the reader table. The member file holds the content to write, not a path.
struct ReadCase {
    const char *name;
    const char *file;
    const char *section;
    const char *key;
    const char *expected;
};

TEST_F(PrivateProfileTest, ReadSemantics)
{
    // Quotes go in one matching pair: ""x"" loses the outer pair and leaves "x", while a lone or
    // unmatched quote stays. In the row with [S], [T] and [s], the last is the same section as the
    // first by name, but the search ends with the first one, so b is absent.
    const ReadCase cases[] = {
        {"section and key ignore case", "[SetTing]\nCom-Time_Out=1000\n", "setting", "COM-TIME_OUT", "1000"},
        {"value and key trimmed", "[S]\n   key   =   two words   \n", "S", "key", "two words"},
        {"section name trimmed", "[  S  ]\nk=v\n", "S", "k", "v"},
        {"double quotes stripped", "[S]\nk=\"  quoted  \"\n", "S", "k", "  quoted  "},
        {"single quotes stripped", "[S]\nk='x'\n", "S", "k", "x"},
        {"one pair only", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
        {"unmatched quotes kept", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"lone quote kept", "[S]\nk=\"\n", "S", "k", "\""},
        {"empty quotes give empty", "[S]\nk=\"\"\n", "S", "k", ""},
        {"empty value is not absent", "[S]\nk=\n", "S", "k", ""},
        {"first duplicate key wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        {"only the first section counts", "[S]\na=1\n[T]\n[s]\nb=2\n", "S", "b", "DEF"},
        {"key of another section", "[S]\na=1\n[T]\nb=2\n", "S", "b", "DEF"},
        {"comment line is no key", "[S]\n;k=1\n", "S", ";k", "DEF"},
        {"key before any section", "k=1\n[S]\n", "S", "k", "DEF"},
        {"absent section", "[S]\nk=1\n", "X", "k", "DEF"},
        {"CRLF lines", "[S]\r\nk=v\r\nm=w\r\n", "S", "m", "w"},
        {"value with equals signs", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"no final line break", "[S]\nk=last", "S", "k", "last"},
        {"backslash-n stays", "[S]\nk=a\\nb\n", "S", "k", "a\\nb"},
    };
    for (const ReadCase &c : cases) {
        // Each row replaces the file, so no row sees the keys of another.
        WriteBytes(c.file);
        EXPECT_EQ(Read(c.section, c.key), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(PrivateProfileTest, DefaultTextForAbsentKeyAndFile)
{
    EXPECT_EQ(GetPrivateProfileString("S", "k", "Not Found", Path("missing.ini")), "Not Found");
    WriteBytes("[S]\n");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "Not Found", Path()), "Not Found");
    // Trailing blanks of the default go, as with the system's reader.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "abc  ", Path()), "abc");
    // A null default counts as an empty text.
    EXPECT_EQ(GetPrivateProfileString("S", "k", QString(), Path()), "");
}

TEST_F(PrivateProfileTest, ReadTakesAtMostBufferSizeMinusOneCharacters)
{
    const QString longValue(1500, QLatin1Char('x'));
    WriteBytes("[S]\nk=" + longValue.toUtf8() + "\n");
    // The size counts a closing null as in C, so the default buffer of 1000 leaves 999 of the 1500
    // characters, and a size of 10 leaves 9. The default text is cut in the same way: size 5 gives
    // four letters.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", Path()).size(), 999);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", Path(), 10), QString(9, QLatin1Char('x')));
    EXPECT_EQ(GetPrivateProfileString("S", "absent", QString(20, QLatin1Char('d')), Path(), 5), "dddd");
    // Exactly 999 characters arrive whole.
    WriteBytes("[S]\nk=" + QString(999, QLatin1Char('y')).toUtf8() + "\n");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", Path()), QString(999, QLatin1Char('y')));
}

TEST_F(PrivateProfileTest, ReadsUtf8WithAndWithoutBomAndUtf16LeWithBom)
{
    // The value mixes characters that take two and three bytes in UTF-8, so a wrong guess at the
    // encoding shows up in the comparison.
    const QString value = QString::fromUtf8("Größe 电机 ✓");
    WriteBytes("[S]\nk=" + value.toUtf8() + "\n");
    EXPECT_EQ(Read("S", "k"), value);
    WriteBytes("\xEF\xBB\xBF[S]\nk=" + value.toUtf8() + "\n");
    EXPECT_EQ(Read("S", "k"), value);
    WriteBytes(Utf16LeWithBom(QStringLiteral("[S]\r\nk=") + value + QStringLiteral("\r\n")));
    EXPECT_EQ(Read("S", "k"), value);
}

// What may serve as a language file: text as written, with the section.
TEST_F(PrivateProfileTest, TextProfileWithSection)
{
    // The literals are split before the e of "Größe" because e is a hex digit and would become
    // part of the escape. The Latin-1 bytes F6 DF are no valid UTF-8, which is why that row fails
    // although its section is right.
    const struct {
        const char *name;
        QByteArray file;
        bool ok;
    } cases[] = {
        {"utf-8", "; texts\n[String]\nk=Gr\xC3\xB6\xC3\x9F" "e\n", true},
        {"utf-8 mark, other case", "\xEF\xBB\xBF[ string ]\n", true},
        {"utf-16 mark", Utf16LeWithBom(QStringLiteral("[String]\r\nk=1\r\n")), true},
        {"latin-1", "[String]\nk=Gr\xF6\xDF" "e\n", false},
        {"other section", "[Strings]\nk=1\n", false},
        {"key only", "String=1\n", false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        WriteBytes(c.file);
        EXPECT_EQ(IsTextProfileWithSection("String", Path()), c.ok) << c.name;
    }
    EXPECT_FALSE(IsTextProfileWithSection("String", Path("absent.ini")));
}

TEST_F(PrivateProfileTest, ReadIntLikeTheCLibrary)
{
    // Leading digits count and the rest is dropped, so 12abc gives 12 and abc gives 0. A number
    // too large stops at the highest int. The default 3 stands in for an absent key alone: f
    // exists with no value and gives 0.
    WriteBytes("[S]\na=12abc\nb=abc\nc= -5\nd=+7\ne=99999999999\nf=\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "a", 3, Path()), 12);
    EXPECT_EQ(GetPrivateProfileInt("S", "b", 3, Path()), 0);
    EXPECT_EQ(GetPrivateProfileInt("S", "c", 3, Path()), -5);
    EXPECT_EQ(GetPrivateProfileInt("S", "d", 3, Path()), 7);
    EXPECT_EQ(GetPrivateProfileInt("S", "e", 3, Path()), 2147483647);
    EXPECT_EQ(GetPrivateProfileInt("S", "f", 3, Path()), 0);
    EXPECT_EQ(GetPrivateProfileInt("S", "absent", 3, Path()), 3);
}

TEST_F(PrivateProfileTest, WriteReplacesOneLineAndKeepsEverythingElse)
{
    const QByteArray before = "; head comment\r\n"
                              "[Setting]\r\n"
                              "; about the time-out\r\n"
                              "Com-Time_Out = 500\r\n"
                              "COM-RETRY=3\r\n"
                              "\r\n"
                              "[Window]\r\n"
                              "pane_0=true\r\n";
    WriteBytes(before);
    // The caller's spelling finds the key, but the line keeps the spelling from the file. The
    // blanks around the equals sign go, and the CRLF line ends stay.
    ASSERT_TRUE(WritePrivateProfileString("SETTING", "COM-TIME_OUT", "1000", Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("; head comment\r\n"
                                      "[Setting]\r\n"
                                      "; about the time-out\r\n"
                                      "Com-Time_Out=1000\r\n"
                                      "COM-RETRY=3\r\n"
                                      "\r\n"
                                      "[Window]\r\n"
                                      "pane_0=true\r\n"));
}

TEST_F(PrivateProfileTest, WriteAddsKeyAtTheEndOfItsSection)
{
    WriteBytes("[Setting]\na=1\n\n; window\n[Window]\nb=2\n");
    // The new line goes after the last key and before the blank line. Put directly before the next
    // header, it would part the comment "; window" from its section.
    ASSERT_TRUE(WritePrivateProfileString("Setting", "new", "x", Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("[Setting]\na=1\nnew=x\n\n; window\n[Window]\nb=2\n"));
    ASSERT_TRUE(WritePrivateProfileString("Window", "c", "3", Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("[Setting]\na=1\nnew=x\n\n; window\n[Window]\nb=2\nc=3\n"));
}

TEST_F(PrivateProfileTest, WriteAddsSectionAndCreatesFile)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", Path("new.ini")));
    EXPECT_EQ(ReadBytes("new.ini"), QByteArray("[S]\nk=v\n"));
    // The last line has no line break, so one must be added before the new header; otherwise [B]
    // would become part of the value of x.
    WriteBytes("[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileString("B", "y", "2", Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("[A]\nx=1\n[B]\ny=2\n"));
    EXPECT_EQ(Read("B", "y"), "2");
    EXPECT_EQ(Read("A", "x"), "1");
}

TEST_F(PrivateProfileTest, WriteKeepsTheFileEncoding)
{
    const QString title = QString::fromUtf8("电机 Studio");
    // The rewrite must keep the mark, the byte order and the CRLF, and the new value has to be
    // stored as UTF-16 like the text around it.
    WriteBytes(Utf16LeWithBom(QStringLiteral("[S]\r\nt=") + title + QStringLiteral("\r\nk=1\r\n")));
    ASSERT_TRUE(WritePrivateProfileString("S", "k", QString::fromUtf8("ä2"), Path()));
    EXPECT_EQ(ReadBytes(), Utf16LeWithBom(QStringLiteral("[S]\r\nt=") + title + QString::fromUtf8("\r\nk=ä2\r\n")));

    WriteBytes("\xEF\xBB\xBF[S]\nk=1\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", QString::fromUtf8("电"), Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("\xEF\xBB\xBF[S]\nk=") + QString::fromUtf8("电").toUtf8() + "\n");
}

TEST_F(PrivateProfileTest, FileInAnotherCodePageKeepsItsBytes)
{
    // GBK bytes are no UTF-8: they must survive a write elsewhere in the file.
    const QByteArray gbk = "[S]\ntitle=\xB5\xE7\xBB\xFA\nk=1\n";
    WriteBytes(gbk);
    // The new value is plain ASCII and fits, so just the line of k changes and the title's bytes
    // pass through undecoded.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("[S]\ntitle=\xB5\xE7\xBB\xFA\nk=2\n"));
    // A value that such a file cannot hold is refused, and nothing changes.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", QString::fromUtf8("电"), Path()));
    EXPECT_EQ(ReadBytes(), QByteArray("[S]\ntitle=\xB5\xE7\xBB\xFA\nk=2\n"));
}

TEST_F(PrivateProfileTest, FailedWriteIsReported)
{
    WriteBytes("[S]\nk=1\n", "plain");
    // A path below a plain file cannot be created, whoever runs the test.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", Path("plain") + "/setting.ini"));
    // The path names a folder, which cannot be written as a file; the next call gives no path at
    // all.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", m_Dir.path()));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", QString()));
}

TEST_F(PrivateProfileTest, WriteRefusesWhatWouldBreakTheLines)
{
    const QByteArray before = "[S]\nk=1\n";
    WriteBytes(before);
    // Each of these would read back as something else: a line break could start a section of its
    // own, an equals sign would end the key early, and a closing bracket would end the section
    // name. An empty key could not be found again.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2\n[Evil]\nx=1", Path()));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2\r", Path()));
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "2", Path()));
    EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "2", Path()));
    EXPECT_FALSE(WritePrivateProfileString("S", "", "2", Path()));
    // A refusal must come before the file is touched, so the bytes are still the first ones after
    // five calls.
    EXPECT_EQ(ReadBytes(), before);
}

TEST_F(PrivateProfileTest, WriteOfTheSameValueLeavesTheFileAlone)
{
    WriteBytes("[S]\nk=1\n");
    ASSERT_TRUE(QFile::setPermissions(Path(), QFile::ReadOwner));
    // Unchanged content is no write, so it succeeds even on a read-only file.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "1", Path()));
    // The mask leaves out the bits for the current user (0x0700), since they depend on who runs
    // the test. Owner, group and others remain.
    EXPECT_EQ(QFile::permissions(Path()) & 0x7077, QFile::ReadOwner);
    // Gives the write right back, because some platforms do not delete a read-only file and the
    // temporary folder is removed after the test.
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(PrivateProfileTest, WriteKeepsFilePermissions)
{
    WriteBytes("[S]\nk=1\n");
    // These rights have to hold after the write too, even if the writer puts a new file in place
    // of the old one.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Path(), perms));
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", Path()));
    EXPECT_EQ(QFile::permissions(Path()) & 0x7077, perms);
}

TEST_F(PrivateProfileTest, ConcurrentWritersLoseNothing)
{
    WriteBytes("[S]\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Every write reads the whole file, changes it and stores it again. Unless the writers
        // take turns, one of them would store a copy that lacks a key another has just added. The
        // number t is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i)
                WritePrivateProfileString("S", QStringLiteral("k%1_%2").arg(t).arg(i), QString::number(i), Path());
        });
    }
    // Reading starts after all threads have ended, so a missing key among the 80 is a lost write
    // and not a late one.
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Read("S", QStringLiteral("k%1_%2").arg(t).arg(i)), QString::number(i));
}

// Random writes against a plain map: every key reads back its last value and
// the comments of the file stay where they were.
TEST_F(PrivateProfileTest, RandomWritesMatchAModel)
{
    WriteBytes("; top\n[Alpha]\n; keep me\nfixed=1\n\n[Beta]\n");
    // The fixed seed repeats the same sequence in each run, so a failure can be repeated.
    std::mt19937 rng(20261221);
    // BETA must find the existing [Beta], while Gamma is absent and has to be created by its first
    // write and found by the later ones.
    const QStringList sections = {"Alpha", "BETA", "Gamma"};
    std::map<std::pair<QString, QString>, QString> model;
    // Three sections with 12 keys make at most 36 different entries, so at least 264 of the 300
    // writes replace an existing line.
    for (int i = 0; i < 300; ++i) {
        const QString section = sections[rng() % sections.size()];
        const QString key = QStringLiteral("Key%1").arg(rng() % 12);
        const QString value = QStringLiteral("v%1 x").arg(rng() % 1000);
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, Path()));
        // The map compares case but the file does not, so names are lowered here to count as the
        // same entry.
        model[{section.toLower(), key.toLower()}] = value;
    }
    for (const auto &[sk, value] : model)
        EXPECT_EQ(Read(sk.first, sk.second), value);
    EXPECT_EQ(Read("alpha", "fixed"), "1");
    const QByteArray bytes = ReadBytes();
    // New keys of Alpha go below fixed=1, so the opening lines stay exactly as they were. The
    // counts that follow show that no write added a second header for a section already there.
    EXPECT_TRUE(bytes.startsWith("; top\n[Alpha]\n; keep me\nfixed=1\n"));
    EXPECT_EQ(bytes.count("[Alpha]"), 1);
    EXPECT_EQ(bytes.count("[Beta]"), 1);
    EXPECT_EQ(bytes.count("[Gamma]"), 1);
}

TEST_F(PrivateProfileTest, ArbitraryBytesNeverBreakTheReader)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes;
        const int n = rng() % 200;
        // The literal has 14 characters and its closing null is the fifteenth, so index 14 puts
        // zero bytes into the files as well.
        for (int j = 0; j < n; ++j)
            bytes.append(char("[]=;\"'\r\n \xFF\xFEkSx"[rng() % 15]));
        WriteBytes(bytes);
        // The results of this read and the next do not matter, as the bytes may mean anything;
        // both calls just have to return.
        Read("S", "k");
        GetPrivateProfileInt("S", "k", 0, Path());
        WritePrivateProfileString("S", "k", "v", Path());
        // However broken the file was, a written key must be found again. The bytes are printed in
        // hex so that a failing file can be rebuilt.
        EXPECT_EQ(Read("S", "k"), "v") << bytes.toHex().constData();
    }
}

TEST_F(PrivateProfileTest, WrittenValueReadsBackTrimmed)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "  spaced  ", Path()));
    EXPECT_EQ(Read("S", "k"), "spaced");
    // The quotes are stored with the value and taken off by the reader, which is how outer blanks
    // survive a round trip.
    ASSERT_TRUE(WritePrivateProfileString("S", "q", "\"  spaced  \"", Path()));
    EXPECT_EQ(Read("S", "q"), "  spaced  ");
}

} // namespace
