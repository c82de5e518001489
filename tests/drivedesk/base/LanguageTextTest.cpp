/*
 * Drives the text lookup and the language list against a temporary program folder whose ini files
 * the tests rewrite. Creating CProgramFolder points the global setting and language paths into
 * that folder, so it has to exist before a lookup or a selection. LoadLanguageList fills the list,
 * SelectLanguage then picks an entry, redirects g_LanguageFilePath and stores the code in the
 * setting file, and the tests read both back. Later lookups follow the redirected path.
 */
#include "CLanguageList.h"
#include "CProgramFolder.h"
#include "LanguageText.h"
#include "PrivateProfile.h"

#include <QDateTime>
#include <QFile>

namespace {

TEST(LanguageTextTest, BackslashNBecomesALineFeed)
{
    CProgramFolder folder;
    // The file receives a backslash and an n as two characters; the lookup turns the pair into one
    // line feed.
    folder.Write("Language/English.ini", "[String]\nIDS_X_str1=two\\nlines\n");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "two\nlines");
    // Keys match without regard to case.
    EXPECT_EQ(GetLangText("ids_x_STR1"), "two\nlines");
}

// A key that is absent, a file that is absent and an empty path all end in the same text, so
// callers get something to show and no separate error.
TEST(LanguageTextTest, MissingKeyOrFileGivesNotFound)
{
    CProgramFolder folder;
    folder.Write("Language/English.ini", "[String]\nIDS_X_str1=x\n");
    EXPECT_EQ(GetLangText("IDS_X_str2"), "Not Found");
    g_LanguageFilePath = folder.Path("Language/Missing.ini");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "Not Found");
    g_LanguageFilePath.clear();
    EXPECT_EQ(GetLangText("IDS_X_str1"), "Not Found");
}

TEST(LanguageTextTest, AChangedFileIsReadAgain)
{
    CProgramFolder folder;
    folder.Write("Language/English.ini", "[String]\nIDS_X_str1=old\n");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "old");
    // The same size, at once: the texts kept must not hide the change.
    folder.Write("Language/English.ini", "[String]\nIDS_X_str1=new\n");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "new");
    // Settled an hour ago: kept texts serve, until the file changes again.
    const QString path = folder.Path("Language/English.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the time back makes the file look long settled while its content stays the same, so
    // both lookups below must still give "new".
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(GetLangText("IDS_X_str1"), "new");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "new");
    folder.Write("Language/English.ini", "[String]\nIDS_X_str1=newer\n");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "newer");
    // Another file.
    folder.Write("Language/Other.ini", "[String]\nIDS_X_str1=other\n");
    // Only the path changes here. The same key must now come from the other file, so kept texts
    // are tied to the file they were read from.
    g_LanguageFilePath = folder.Path("Language/Other.ini");
    EXPECT_EQ(GetLangText("IDS_X_str1"), "other");
}

// Entry 2 has no LAN_2_FILE line, so COUNT=3 yields two usable entries.
const char *kThreeLanguages = "[LNAGUAGE]\n"
                              "COUNT=3\n"
                              "LAN_1_NAME=English\nLAN_1_FILE=English.ini\nLAN_1_INDEX=EN\n"
                              "LAN_2_NAME=Deutsch\nLAN_2_INDEX=DE\n"
                              "LAN_3_NAME=Chinese\nLAN_3_FILE=Chinese.ini\nLAN_3_INDEX=CN\n";

TEST(LanguageListTest, EntriesLackingAFieldAreSkipped)
{
    CProgramFolder folder;
    folder.Write("Language/language.ini", kThreeLanguages);
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    ASSERT_EQ(list.GetLanguageList().size(), 2);
    EXPECT_EQ(list.GetLanguageList()[0]->INDEX, "EN");
    // The skipped entry leaves no gap: entry 3 of the file sits at position 1 of the list.
    EXPECT_EQ(list.GetLanguageList()[1]->NAME, "Chinese");
    EXPECT_EQ(list.GetLanguageList()[1]->FILE, "Chinese.ini");
    EXPECT_EQ(list.GetLanguageList()[1]->nMenuID, 0);
    // Loading alone chooses nothing; the current language stays null until SelectLanguage
    // succeeds.
    EXPECT_EQ(list.GetCurLanguage(), nullptr);
    list.FreeLanguageList();
    EXPECT_TRUE(list.GetLanguageList().isEmpty());
}

// A COUNT far beyond the entries (or damaged) reads the entries there and
// no more: the start-up does not wait on numbers without entries.
TEST(LanguageListTest, AHugeCountReadsOnlyTheEntriesThere)
{
    CProgramFolder folder;
    // The entries stand out of order and one key is in lower case, yet the list is sorted by entry
    // number: 1 (EN) comes before 3 (CN). LAN_2_NAME belongs to another section and must not
    // create an entry.
    folder.Write("Language/language.ini", "[LNAGUAGE]\nCOUNT=2000000000\n"
                                          "lan_3_name=Chinese\nLAN_3_FILE=Chinese.ini\nLAN_3_INDEX=CN\n"
                                          "LAN_1_NAME=English\nLAN_1_FILE=English.ini\nLAN_1_INDEX=EN\n"
                                          "[Other]\nLAN_2_NAME=Deutsch\n");
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    ASSERT_EQ(list.GetLanguageList().size(), 2);
    EXPECT_EQ(list.GetLanguageList()[0]->INDEX, "EN");
    EXPECT_EQ(list.GetLanguageList()[1]->INDEX, "CN");
    // COUNT still sets the upper limit: entry 3 lies beyond COUNT=2 and is ignored. Loading into
    // the same object also replaces the two entries it held.
    folder.Write("Language/language.ini", "[LNAGUAGE]\nCOUNT=2\n"
                                          "LAN_3_NAME=Chinese\nLAN_3_FILE=Chinese.ini\nLAN_3_INDEX=CN\n");
    list.LoadLanguageList(folder.AppPath());
    EXPECT_TRUE(list.GetLanguageList().isEmpty());
}

TEST(LanguageListTest, EmptyOrMissingListChoosesNothing)
{
    CProgramFolder folder;
    // A zero, a negative and an absent COUNT all give an empty list.
    for (const char *content : {"[LNAGUAGE]\nCOUNT=0\n", "[LNAGUAGE]\nCOUNT=-2\n", "[LNAGUAGE]\n"}) {
        folder.Write("Language/language.ini", content);
        CLanguageList list;
        list.LoadLanguageList(folder.AppPath());
        EXPECT_TRUE(list.GetLanguageList().isEmpty()) << content;
        const QByteArray before = folder.Read("setting.ini");
        // A marker that no selection would produce. With the bytes saved above, it shows that a
        // failed selection touches neither the global path nor the setting file.
        g_LanguageFilePath = "unchanged";
        EXPECT_FALSE(list.SelectLanguage(QString()));
        EXPECT_EQ(list.GetCurLanguage(), nullptr);
        EXPECT_EQ(g_LanguageFilePath, "unchanged");
        EXPECT_EQ(folder.Read("setting.ini"), before);
    }
    // Without a list file, loading gives an empty list in the same way.
    QFile::remove(folder.Path("Language/language.ini"));
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    EXPECT_TRUE(list.GetLanguageList().isEmpty());
}

TEST(LanguageListTest, CodesCompareCaseSensitivelyAndTheChoiceIsWrittenBack)
{
    CProgramFolder folder;
    folder.Write("Language/language.ini", "[LNAGUAGE]\nCOUNT=2\n"
                                          "LAN_1_NAME=Chinese\nLAN_1_FILE=Chinese.ini\nLAN_1_INDEX=CN\n"
                                          "LAN_2_NAME=English\nLAN_2_FILE=English.ini\nLAN_2_INDEX=EN\n");
    // The stored code differs from EN only in case, and the English entry is second, so a match
    // that ignored case would pick a different entry than the fallback does.
    folder.Write("setting.ini", "[Setting]\nLanguage=en\nSoftTitle=Title X\nSoftVersion=V9\n");
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    bool written = false;
    // An empty code means that the one in the setting file is used. Here the fallback CN replaces
    // the stored "en", which is why written comes back true.
    ASSERT_TRUE(list.SelectLanguage(QString(), &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(list.GetCurLanguage()->INDEX, "CN"); // "en" matches nothing: the first entry
    EXPECT_EQ(GetPrivateProfileString("Setting", "Language", "", g_SettingIniPath), "CN");
    EXPECT_EQ(g_LanguageFilePath, folder.AppPath() + "Language/Chinese.ini");
    EXPECT_EQ(g_SoftTitle, "Title X");
    EXPECT_EQ(g_SoftVersion, "V9");

    // The language menu passes a code; the title stays as read.
    ASSERT_TRUE(list.SelectLanguage("EN"));
    EXPECT_EQ(list.GetCurLanguage()->INDEX, "EN");
    EXPECT_EQ(GetPrivateProfileString("Setting", "Language", "", g_SettingIniPath), "EN");
    EXPECT_EQ(g_LanguageFilePath, folder.AppPath() + "Language/English.ini");
    EXPECT_EQ(g_SoftTitle, "Title X");
}

// An absent key is not treated like an unknown code: it selects EN, although the fallback for an
// unknown code would take the first entry, here CN.
TEST(LanguageListTest, AbsentLanguageKeyMeansEnglish)
{
    CProgramFolder folder;
    folder.Write("Language/language.ini", "[LNAGUAGE]\nCOUNT=2\n"
                                          "LAN_1_NAME=Chinese\nLAN_1_FILE=Chinese.ini\nLAN_1_INDEX=CN\n"
                                          "LAN_2_NAME=English\nLAN_2_FILE=English.ini\nLAN_2_INDEX=EN\n");
    folder.Write("setting.ini", "[Setting]\n");
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    ASSERT_TRUE(list.SelectLanguage(QString()));
    EXPECT_EQ(list.GetCurLanguage()->INDEX, "EN");
    // A title absent from the setting file reads as empty, not as "Not Found".
    EXPECT_EQ(g_SoftTitle, "");
}

TEST(LanguageListTest, FreeingTheListClearsTheLanguageOfTheRun)
{
    CProgramFolder folder;
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    ASSERT_TRUE(list.SelectLanguage(QString()));
    // The global borrows a pointer to an entry of the list. Freeing must reset it, or it would go
    // on pointing at an entry the list no longer holds.
    g_pCurLanguage = list.GetCurLanguage();
    list.FreeLanguageList();
    EXPECT_EQ(g_pCurLanguage, nullptr);
}

// The files we ship: the list names English, and English holds every text
// the foundation of the shell looks up.
TEST(LanguageListTest, ShippedFilesHoldEveryKeyInUse)
{
    CProgramFolder folder;
    CLanguageList list;
    list.LoadLanguageList(folder.AppPath());
    ASSERT_TRUE(list.SelectLanguage(QString()));
    EXPECT_EQ(list.GetCurLanguage()->INDEX, "EN");
    EXPECT_FALSE(g_SoftTitle.isEmpty());
    QStringList keys = {"IDS_CVelkStudioApp_str1", "IDS_CVelkStudioApp_str2", "IDS_Settings_str1",
                        "IDS_CDlgLoading_str1", "IDS_CDlgLoading_str2", "IDS_CDlgLoading_str3",
                        "IDS_CDlgLoadPass_str1", "IDS_CDlgLoadPass_str2"};
    // Both ends are included, which makes 14 keys, str48 to str61.
    for (int n = 48; n <= 61; ++n)
        keys << QStringLiteral("IDS_CMachine_str%1").arg(n);
    for (const char *k : {"Title", "1194", "1", "2"})
        keys << QStringLiteral("IDD413_%1").arg(k);
    for (const char *k : {"Title", "1226", "1227", "1229", "1", "2"})
        keys << QStringLiteral("IDD437_%1").arg(k);
    for (const char *k : {"Title", "1229", "1", "2"})
        keys << QStringLiteral("IDD438_%1").arg(k);
    // EXPECT rather than ASSERT lets one run report every missing key, each by name.
    for (const QString &key : keys)
        EXPECT_NE(GetLangText(key), "Not Found") << key.toStdString();
}

} // namespace
