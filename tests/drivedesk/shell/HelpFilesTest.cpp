// Only pages inside Help/ with a known extension open, with the viewer.
#include "HelpFiles.h"
#include "ShellAppSupport.h"

#include <QFile>

class HelpFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.ChooseLanguage();
        SetHelpViewer([this](const QString &path) {
            opened << path;
            return true;
        });
    }
    void TearDown() override { SetHelpViewer({}); }
    QString Root() { return app.Folder().AppPath(); }

    CShellApp app;
    QStringList opened;
};

TEST_F(HelpFilesTest, PageByContextFallsBackToTheTopicIndex)
{
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "KQ900", 10000).endsWith("Help/EN/KQ900/10000.html"));
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "KQ900", 10007).endsWith("Help/EN/KQ900/index.html"));
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "DriveDesk", 60000).endsWith("Help/EN/DriveDesk/60000.html"));
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "NOMODEL", 1).isEmpty());
    EXPECT_TRUE(GetHelpPagePath(Root(), "EN", "../..", 1).isEmpty());
    EXPECT_TRUE(GetHelpPagePath(Root(), "..", "KQ900", 1).isEmpty());
}

TEST_F(HelpFilesTest, UserManualNamedByTheLanguageText)
{
    const QString manual = GetUserManualPath(Root(), "EN");
    EXPECT_TRUE(manual.endsWith("Help/EN/UserManual.html"));
    EXPECT_TRUE(OpenHelpFile(Root(), manual));
    ASSERT_EQ(opened.size(), 1);

    // A text that leaves Help/ opens nothing.
    app.Folder().Write("Language/English.ini", "[String]\nIDS_CDlghelp=../../setting.ini\n");
    EXPECT_TRUE(GetUserManualPath(Root(), "EN").isEmpty());
}

TEST_F(HelpFilesTest, FilesOutsideHelpOrOfOtherKindsNeverOpen)
{
    app.Folder().Write("Help/EN/run.sh", "#!/bin/sh\n");
    app.Folder().Write("outside.html", "<p>x</p>");
    QFile::link(app.Folder().Path("outside.html"), app.Folder().Path("Help/EN/link.html"));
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
        EXPECT_EQ(IsOpenableHelpFile(Root(), app.Folder().Path(c.path)), c.ok) << c.path;
        EXPECT_EQ(OpenHelpFile(Root(), app.Folder().Path(c.path)), c.ok) << c.path;
    }
    EXPECT_EQ(opened.size(), 2);
}
