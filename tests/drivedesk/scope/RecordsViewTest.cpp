// The chart view's records end to end, offscreen, against a simulated drive
// (127.0.0.170, ports 7100-7101): captures collected in ReplayOsc.osc,
// stepping through them with the write-back of a changed record, saving as
// a trend file and as CSV, opening a history file, the channel-set snapshot
// at exit and its restore at the next start.
#include "ScopeTestSupport.h"

#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"

#include "CMessageBoxCatcher.h"
#include "CommonDialogs.h"
#include "LanguageText.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <deque>

using namespace stest;

namespace {

// Hands the drives' command replies to the chart view, as the main frame does.
class CReplyFrame : public CMessageWnd {
public:
    CReplyFrame() { g_hMainWnd = GetSafeHwnd(); }
    ~CReplyFrame() override { g_hMainWnd = nullptr; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_OSCI_COMMAND_REPLY && g_pFormviewOsciView)
            g_pFormviewOsciView->OnOsciWriteDone(wParam, lParam);
        return 0;
    }
};

// Answers the file dialogs with the queued paths; cancels when none is left.
class CFileAnswers {
public:
    CFileAnswers()
    {
        SetCommonDialogHook([this](enCommonDialog, uint32_t *, QString *path) {
            if (answers.empty() || !path)
                return false;
            *path = answers.front();
            answers.pop_front();
            return true;
        });
    }
    ~CFileAnswers() { SetCommonDialogHook(nullptr); }
    std::deque<QString> answers;
};

std::vector<int32_t> Ring(int k, int count)
{
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(OsciSampleAt(k, i));
    return out;
}

class Records : public CScopeLinkTest {
protected:
    void TearDown() override
    {
        g_ProjectManage.CloseProject();
        view.reset();
        listBar.reset();
        sim.reset();
        ResetScope();
        settings.reset();
    }
    void Open()
    {
        sim = std::make_unique<CSim>("127.0.0.170", 7100, "KQ900");
        sim->osc->SetRate(200);
        OpenTestProject(project.Path(), {UdpDrive("R", "KQ900", "127.0.0.170", 7100)});
        ASSERT_TRUE(mtest::WaitUntil([] { return g_ProjectManage.GetMachineAt(0)->m_nLinkState == 0; }));
        UseSignalTable(g_ProjectManage.GetMachineAt(0));
        listBar = std::make_unique<CFormviewOsciListBar>();
        view = std::make_unique<CFormviewOsciView>();
    }
    QString Folder() const { return QFileInfo(g_ProjectManage.GetProjectPath()).absolutePath(); }
    COsciCapture &Capture() { return view->m_Capture; }
    int Fill()
    {
        int fill = 0;
        Capture().m_Trend.GetCounters(&fill, nullptr, nullptr);
        return fill;
    }
    // One capture of `packets` packets, stopped once they are stored.
    void Run(CSim &sim, uint32_t packets)
    {
        sim.osc->SetPacketLimit(packets);
        sim.osc->HoldStream(true);
        Capture().StartOscilloscope();
        ASSERT_TRUE(mtest::WaitUntil([&] { return Capture().m_bRunning != 0; }, 15s));
        sim.osc->HoldStream(false);
        ASSERT_TRUE(sim.osc->WaitStreaming(false, 60s));
        ASSERT_TRUE(mtest::WaitUntil([&] { return Fill() == int(packets) * 64; }, 30s));
        CFormviewOsciView::StopOscilloscope(view.get());
        ASSERT_TRUE(mtest::WaitUntil([&] { return Capture().m_bRunning == 0; }, 15s));
    }

    mtest::CTempProject project;
    CReplyFrame frame;
    std::unique_ptr<CFormviewOsciListBar> listBar;
    std::unique_ptr<CFormviewOsciView> view;
    std::unique_ptr<CSim> sim;
};

TEST_F(Records, CapturesAreRecordedSteppedSavedExportedAndReopened)
{
    Open();
    AddChannel(0, 0, 1); // set frequency: scale 100
    AddChannel(1, 0, 2); // output voltage: scale 1
    CMessageBoxCatcher boxes;
    CFileAnswers files;

    std::vector<std::vector<int32_t>> shown;
    for (uint32_t packets : {20u, 30u, 40u}) {
        Run(*sim, packets);
        shown.push_back(Ring(0, int(packets) * 64));
    }
    const QString replay = Folder() + QStringLiteral("/ReplayOsc.osc");
    EXPECT_EQ(ReadFileBytes(replay).left(33), QByteArray("VELKTRENDFILE20140623,1000,   3\r\n"));
    EXPECT_EQ(Capture().m_nRecord, 3);
    EXPECT_EQ(Capture().m_nRecordCount, 3);
    EXPECT_EQ(boxes.Count(), 0u);

    view->OnPreviousWave();
    EXPECT_EQ(Capture().m_nRecord, 2);
    EXPECT_EQ(g_bOsciFromFile, 1);
    EXPECT_EQ(Fill(), 30 * 64);
    EXPECT_EQ(Ring(0, 30 * 64), shown[1]);
    EXPECT_EQ(g_OsciChannel[0].nDriveNo, 1) << "bound again to the project's drive";

    // A colour changed on record 2 is written back before record 3 shows.
    g_OsciChannel[0].clrColor = 0x00123456;
    g_bOsciUnsaved = 1;
    view->OnNextWave();
    EXPECT_EQ(Capture().m_nRecord, 3);
    EXPECT_EQ(Ring(0, 40 * 64), shown[2]);
    view->OnNextWave(); // nothing after the last record
    EXPECT_EQ(Capture().m_nRecord, 3);
    view->OnPreviousWave();
    EXPECT_EQ(g_OsciChannel[0].clrColor, 0x00123456u);
    view->OnNextWave();

    // Save as CSV: the visible window of record 3, built here from the rings.
    int fill = 0, span = 0, newest = 0;
    Capture().m_Trend.GetCounters(&fill, &span, &newest);
    const int first = std::max(0, newest - span);
    QByteArray csv("\xEF\xBB\xBF");
    for (int k = 0; k < 2; ++k) {
        const tagOsciChannel &c = g_OsciChannel[k];
        csv += (GetLangText(QStringLiteral("IDS_CTrend_str5")) + QString::number(c.nSignalIndex) + FieldText(c.szName))
                   .toUtf8()
               + '\n';
        for (int i = first; i <= newest; ++i) {
            const int32_t v = OsciSampleAt(k, i);
            csv += k == 0 ? QByteArray::number(double(float(v) / 100.0f), 'f', 2) : QByteArray::number(v);
            csv += (i - first) % 256 == 255 || i == newest ? "\n" : ",";
        }
    }
    files.answers = {project.Path().c_str() + QStringLiteral("/shown.csv")};
    view->OnSaveWave();
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(project.Path()) + QStringLiteral("/shown.csv")), csv);

    // Save as a trend file and open it again as history.
    const QString saved = QString::fromStdString(project.Path()) + QStringLiteral("/saved.osc");
    files.answers = {saved};
    view->OnSaveWave();
    const std::vector<int32_t> before = Ring(1, 40 * 64);
    const int32_t rangeMax = g_OsciChannel[1].nRangeMax;
    files.answers = {saved};
    view->OnOpenHistory();
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
    EXPECT_EQ(view->m_strRecordFile, saved);
    EXPECT_EQ(Capture().m_nRecordCount, 1);
    EXPECT_EQ(Ring(1, 40 * 64), before);
    EXPECT_EQ(Ring(0, 40 * 64), shown[2]);
    EXPECT_EQ(g_OsciChannel[1].nRangeMax, rangeMax);
    EXPECT_EQ(g_OsciChannel[0].clrColor, g_OsciDefaultColor[0]) << "record 3 kept its colour";
    EXPECT_EQ(g_OsciHistoryFolder, QFileInfo(saved).absolutePath());
}

TEST_F(Records, WrongExtensionsAreRefusedAndNothingIsWritten)
{
    Open();
    AddChannel(0, 0, 1);
    CMessageBoxCatcher boxes;
    CFileAnswers files;
    const QString txt = QString::fromStdString(project.Path()) + QStringLiteral("/wave.txt");
    files.answers = {txt};
    view->OnSaveWave();
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormviewOsciView_str7")));
    EXPECT_FALSE(QFile::exists(txt));
    // The open command takes only names that contain ".osc" as written.
    const QString upper = QString::fromStdString(project.Path()) + QStringLiteral("/WAVE.OSC");
    QFile(upper).open(QIODevice::WriteOnly);
    boxes.Clear();
    files.answers = {upper};
    view->OnOpenHistory();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(g_bOsciFromFile, 0);
    // A damaged file is refused with its message and the channels stay.
    const QString bad = QString::fromStdString(project.Path()) + QStringLiteral("/bad.osc");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("VELKTRENDFILE20140623,1000,   1\r\n12345678\r\n");
    }
    files.answers = {bad};
    view->OnOpenHistory();
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CTrend_str7")));
    EXPECT_EQ(g_OsciChannelCount, 1);
    EXPECT_EQ(g_OsciChannel[0].bInUse, 1);
}

// Before any trend file was opened the dialog starts where projects are
// made, never in an absent "Trend" folder of the program's working folder.
TEST_F(Records, TheFirstOpenStartsWhereProjectsAreMade)
{
    Open();
    QString startedIn;
    SetCommonDialogHook([&](enCommonDialog, uint32_t *, QString *path) {
        startedIn = *path;
        return false;
    });
    for (const QString &kept : {QString(), QString::fromStdString(project.Path()) + QStringLiteral("/gone")}) {
        g_OsciHistoryFolder = kept;
        startedIn.clear();
        view->OnOpenHistory();
        EXPECT_EQ(startedIn, NearestExistingFolder(GetProjectsFolder())) << kept.toStdString();
        EXPECT_EQ(g_OsciHistoryFolder, startedIn);
    }
    // A folder a trend file was opened from is where the next open starts.
    g_OsciHistoryFolder = QString::fromStdString(project.Path());
    view->OnOpenHistory();
    EXPECT_EQ(startedIn, QDir(QString::fromStdString(project.Path())).absolutePath());
    SetCommonDialogHook(nullptr);
}

TEST_F(Records, TheChannelSetSavedAtExitComesBackAtTheNextStart)
{
    Open();
    AddChannel(0, 0, 1);
    AddChannel(1, 0, 12);
    g_OsciChannel[1].clrColor = 0x00445566;
    CMessageBoxCatcher boxes;
    view->CloseOscilloscope();
    const QString snapshot = Folder() + QStringLiteral("/OscChSave.ods");
    ASSERT_TRUE(QFile::exists(snapshot));

    // The next start: the tables as after start-up.
    view.reset();
    ResetScope();
    g_ProjectManage.GetMachineAt(0)->m_nOsciChannels = 0;
    view = std::make_unique<CFormviewOsciView>();
    view->RestoreChannelSnapshot();
    EXPECT_EQ(g_OsciChannelCount, 2);
    EXPECT_EQ(g_bOsciFromFile, 1);
    EXPECT_EQ(g_OsciChannel[1].clrColor, 0x00445566u);
    EXPECT_EQ(g_OsciChannel[1].nDriveNo, 1);
    EXPECT_EQ(g_OsciChannel[1].nSignalIndex, 12);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0)->m_nOsciChannels, 2);
    EXPECT_EQ(g_OsciSelect[1].nKey, MakeOsciSelectKey(1, uint32_t(int32_t(g_OsciChannel[1].nBitNo)), 12));
    EXPECT_EQ(boxes.Count(), 0u);

    // Without a snapshot the oscilloscope starts empty.
    ASSERT_TRUE(QFile::remove(snapshot));
    view->RestoreChannelSnapshot();
    EXPECT_EQ(g_OsciChannelCount, 0);
    EXPECT_EQ(g_bOsciFromFile, 0);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0)->m_nOsciChannels, 0);
}

TEST_F(Records, EachDrivesScaleAndRangeFilesAreReadAtStart)
{
    Open();
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    UseSignalTable(drive);
    tagSignalTable *table = drive->m_pSignalTable;
    const int16_t scale = table->items[1].nScale;
    const QString folder = Folder() + QStringLiteral("/R");
    QByteArray range("VELKMaxMin\r\n");
    for (int r = 0; r < table->nRows; ++r)
        range += QByteArray::number(r) + ',' + QByteArray::number(5000 + r) + ',' + QByteArray::number(-r) + "\r\n";
    range += "12345678\r\n";
    {
        QFile f(folder + QStringLiteral("/OscMaxMinVal.omv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(range);
    }
    view->ReadScaleHexFiles();
    view->ReadMaxMinFiles();
    EXPECT_EQ(table->items[1].nScale, scale) << "no scale file: unchanged";
    EXPECT_EQ(table->items[3].nValue6, 5003);
    EXPECT_EQ(table->items[3].nValue7, -3);
}

} // namespace
