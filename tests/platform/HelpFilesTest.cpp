// Only pages inside Help/ with a known extension open, with the viewer.
#include "HelpFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Builds a small program folder for each test and puts a recording viewer in place of a real one,
// so opened lists the paths that got past the checks.
class HelpFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *page : {"Help/EN/KQ900/10000.html", "Help/EN/KQ900/index.html", "Help/EN/DriveDesk/60000.html",
                                 "Help/EN/UserManual.html"})
            Write(page, "<p>x</p>");
        // Lies beside Help/, as a real file for the paths that climb out; they are then refused
        // for where they lead and not because nothing is there.
        Write("setting.ini", "[Setting]\n");
        // Returns true each time, so a false from OpenHelpFile means that the path was refused
        // before the viewer was asked.
        SetHelpViewer([this](const QString &path) {
            opened << path;
            return true;
        });
    }
    // The viewer captures this fixture, so it is taken out before the fixture is destroyed.
    void TearDown() override { SetHelpViewer({}); }
    // The program folder with its final separator, as the program keeps it.
    QString Root() const { return m_Dir.path() + QLatin1Char('/'); }
    QString Path(const QString &relative) const { return m_Dir.filePath(relative); }
    void Write(const QString &relative, const QByteArray &bytes)
    {
        // QFile does not create folders, so the parents are made first.
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile f(Path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir m_Dir;
    QStringList opened;
};

TEST_F(HelpFilesTest, PageByContextFallsBackToTheTopicIndex)
{
    // Page 10000 exists and is taken. Page 10007 does not, so the index of the same folder steps
    // in. NOMODEL has no folder and therefore no index, which leaves an empty path.
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "KQ900", 10000).endsWith("Help/EN/KQ900/10000.html"));
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "KQ900", 10007).endsWith("Help/EN/KQ900/index.html"));
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "DriveDesk", 60000).endsWith("Help/EN/DriveDesk/60000.html"));
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "NOMODEL", 1).isEmpty());
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "../..", 1).isEmpty());
    EXPECT_TRUE(GetHelpPagePath(Root(), "..", "KQ900", 1).isEmpty());
}

// KQ900 does exist in the language folder but is a folder itself, so existence alone is not enough
// for a manual.
TEST_F(HelpFilesTest, UserManualOnlyAsAPlainFileInsideTheLanguageFolder)
{
    const QString manual = GetUserManualPath(Root(), "EN", "UserManual.html");
    EXPECT_TRUE(manual.endsWith("Help/EN/UserManual.html"));
    EXPECT_TRUE(OpenHelpFile(Root(), manual));
    ASSERT_EQ(opened.size(), 1);

    // Names that leave Help/, are absent or are no file name give nothing.
    for (const char *name : {"../../setting.ini", "..", "", "Not Found", "Absent.html", "KQ900"})
        EXPECT_TRUE(GetUserManualPath(Root(), "EN", name).isEmpty()) << name;
    EXPECT_TRUE(GetUserManualPath(Root(), "..", "UserManual.html").isEmpty());
}

TEST_F(HelpFilesTest, FilesOutsideHelpOrOfOtherKindsNeverOpen)
{
    Write("Help/EN/run.sh", "#!/bin/sh\n");
    Write("outside.html", "<p>x</p>");
    // The link has a fitting name and place, but its target lies outside Help/. It must be
    // refused, so the check has to follow links before it compares folders.
    QFile::link(Path("outside.html"), Path("Help/EN/link.html"));
    const struct {
        const char *path;
        bool ok;
    } cases[] = {
        {"Help/EN/UserManual.html", true},
        {"Help/EN/KQ900/index.html", true},
        {"Help/EN/run.sh", false},
        {"outside.html", false},
        {"Help/EN/link.html", false},
        {"Help/EN/../../setting.ini", false},
        {"Help/EN/absent.html", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsOpenableHelpFile(Root(), Path(c.path)), c.ok) << c.path;
        EXPECT_EQ(OpenHelpFile(Root(), Path(c.path)), c.ok) << c.path;
    }
    // Two rows are allowed and each is opened once; IsOpenableHelpFile by itself must not call the
    // viewer.
    EXPECT_EQ(opened.size(), 2);
}
