// The drive search against simulated demo drives: a serial range on a
// pseudo-terminal and an IPv4 range on 127.0.0.90-99 (ports 6450-6499)
// where only some addresses answer, identification by model code, the
// progress counts, a cancelled search on a link the project keeps.
#include "DrivesimProcess.h"
#include "MachineTestSupport.h"

#include "CFindMachine.h"
#include "CProgressView.h"

#include "CCommuSerial.h"
#include "LanguageText.h"
#include "TextFormat.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace mtest;

namespace {

// What a search did with its progress view.
struct tagProgressLog {
    // Taken by each method of the view that touches the log. RunModal gives it up before it
    // sleeps, so AddStep can get in from another thread.
    std::mutex lock;
    int views = 0;
    int total = 0;
    int done = 0;
    bool cancelAllowed = false;
    std::vector<QString> captions;
    // Negative turns the cancel off.
    int cancelAt = -1;              // RunModal returns once this many steps are done
    std::vector<int> foundSeen;     // the searcher's counter, read while it runs
    // Set by a test before Search and left null when no samples are wanted; it has to live as long
    // as RunModal runs.
    CFindMachine *searcher = nullptr;
};

// Progress view that shows nothing and writes to a log it shares with the fixture. The view itself
// is handed over as a unique_ptr, so the shared log is what lets a test read the counts after the
// search has finished with the view.
class CRecordingProgress : public CProgressView {
public:
    explicit CRecordingProgress(std::shared_ptr<tagProgressLog> log) : m_Log(std::move(log))
    {
        std::lock_guard lk(m_Log->lock);
        ++m_Log->views;
    }
    void AddTotal(int n) override
    {
        std::lock_guard lk(m_Log->lock);
        m_Log->total += n;
    }
    void SetCancelAllowed(bool b) override
    {
        std::lock_guard lk(m_Log->lock);
        m_Log->cancelAllowed = b;
    }
    void SetCaption(const QString &text) override
    {
        std::lock_guard lk(m_Log->lock);
        m_Log->captions.push_back(text);
    }
    void AddStep(int n) override
    {
        std::lock_guard lk(m_Log->lock);
        m_Log->done += n;
    }
    void SetPos(int) override {}
    void SetTimeOut(int) override {}
    void OnCancel() override {}
    // Polls the log until the steps are complete (true) or the cancel count is reached (false). It
    // has no time limit, so a search must settle every step it announces with AddTotal, even for
    // addresses that never answer.
    bool RunModal() override
    {
        for (;;) {
            {
                std::lock_guard lk(m_Log->lock);
                if (m_Log->searcher)
                    m_Log->foundSeen.push_back(m_Log->searcher->GetFoundCount());
                // Tested before completion, so a cancelAt equal to the total still ends as a
                // cancel.
                if (m_Log->cancelAt >= 0 && m_Log->done >= m_Log->cancelAt)
                    return false;
                // The check for a total above zero keeps the view open until AddTotal has been
                // called; otherwise 0 of 0 steps would count as complete.
                if (m_Log->total > 0 && m_Log->done >= m_Log->total)
                    return true;
            }
            // Runs outside the lock, because an event handled here may call back into this view
            // and the mutex can't be taken twice by one thread.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }

private:
    std::shared_ptr<tagProgressLog> m_Log;
};

// The range doubles as the template of the results: name, version and line settings are expected
// back unchanged, while the model is replaced by what the drive reports.
tagConverterInfo SerialRange(int com, int station)
{
    tagConverterInfo r = SerialRecord("New", "KQ900", com, station);
    r.strVersion = "V1.10";
    return r;
}

// The oscilloscope port follows the data port, so 6450 gives 6451 in the found records too.
tagConverterInfo UdpRange(const char *ip, int port)
{
    return UdpRecord("New", "KQ900", ip, port, port + 1);
}

// Counts the requests a simulated drive has logged for one function and register since it was
// made, so a second search adds to the first one's count.
size_t Count(drivesim::SimDrive &d, uint8_t function, uint32_t reg)
{
    // One value held for the whole count, so begin and end belong to the same log.
    const auto log = d.Log();
    return size_t(std::count_if(log.begin(), log.end(),
                                [&](const auto &r) { return r.function == function && r.reg == reg; }));
}

class FindMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    void SetUp() override
    {
        log = std::make_shared<tagProgressLog>();
        // The lambda holds its own reference to the log instead of reaching into the fixture.
        SetProgressViewFactory([l = log] { return std::make_unique<CRecordingProgress>(l); });
    }
    void TearDown() override
    {
        // The factory and the port paths are set through free functions and outlive the fixture,
        // so they are reset here to keep them from reaching the next test.
        SetProgressViewFactory(nullptr);
        SetComPortPath(4, "");
        SetComPortPath(5, "");
    }
    // Adds the drive to the line, which the test starts afterwards. The model check is an EXPECT
    // because gtest's ASSERT can't be used in a function that returns a value.
    drivesim::SimDrive &AddSerialDrive(uint8_t station, const char *model)
    {
        drivesim::SimDrive &d = line.AddDrive(station);
        EXPECT_TRUE(drivesim::LoadDriveModel(model, d.Registers()));
        return d;
    }
    // Builds the expected caption from the same language text as the search, so the tests hold no
    // wording of their own.
    static QString StepCaption(double percent)
    {
        return FormatText(GetLangText(QStringLiteral("IDS_CFindMachine_str2")), percent);
    }

    std::shared_ptr<tagProgressLog> log;
    drivesim::ModbusServer line;
    CSink sink;
};

// Probes stations 1 to 3. The range says KQ900 and the drive is a KQ6600, so the model found can
// only have come from the drive.
TEST_F(FindMachine, SerialRangeWhereOnlyStationTwoAnswers)
{
    drivesim::SimDrive &sim = AddSerialDrive(2, "KQ6600");
    ASSERT_TRUE(line.Start());
    ASSERT_TRUE(SetComPortPath(4, line.SlavePath()));
    CFindMachine finder;
    log->searcher = &finder;
    const tagConverterInfo range = SerialRange(4, 1);
    ASSERT_EQ(finder.Search(&range, 3), 1);

    const tagConverterInfo found = finder.GetFound(0);
    EXPECT_EQ(found.nStation, 2);
    EXPECT_EQ(found.strModel, "KQ6600");
    EXPECT_EQ(found.strVersion, "V1.10");
    EXPECT_EQ(found.strName, "New");
    EXPECT_EQ(found.nLinkType, 0);
    EXPECT_EQ(found.nComPort, 4);
    EXPECT_EQ(found.nBaud, 19200);
    // 4 steps per address: failed probes count 4, the answered one 1 + 3 reads.
    EXPECT_EQ(finder.GetAnswerCount(), 12);
    EXPECT_EQ(log->views, 1);
    EXPECT_EQ(log->total, 12);
    EXPECT_EQ(log->done, 12);
    EXPECT_TRUE(log->cancelAllowed);
    ASSERT_FALSE(log->captions.empty());
    EXPECT_EQ(log->captions.front(), GetLangText(QStringLiteral("IDS_CFindMachine_str1")));
    EXPECT_EQ(log->captions.back(), StepCaption(100.0));
    // Gives the check before it its worth: were the percentage not put into the text, that check
    // would pass for any percentage.
    EXPECT_NE(StepCaption(100.0), GetLangText(QStringLiteral("IDS_CFindMachine_str2")));
    // The finder must have let go of its link by the time Search returns.
    EXPECT_EQ(finder.m_pCommuManage.load(), nullptr);

    // One probe, then the model code and the two other reads of a serial link.
    EXPECT_EQ(Count(sim, 6, 0x3200), 1u);
    EXPECT_EQ(Count(sim, 3, 0x2103), 1u);
    EXPECT_EQ(Count(sim, 3, 0x3016), 1u);
    EXPECT_EQ(Count(sim, 3, 0x1006), 1u);
    for (const auto &r : sim.Log()) {
        if (r.function == 6) {
            // at() throws on a request without data, so an empty write fails the test as well.
            EXPECT_EQ(r.data.at(0), 1);
        }
    }
}

TEST_F(FindMachine, ProbeAnsweredWithAnExceptionCountsAsFound)
{
    drivesim::SimDrive &a = AddSerialDrive(1, "KQ900");
    // An exception is still a reply, so the station counts as present and the search goes on to
    // read its model code.
    a.AddFault({drivesim::FaultKind::Exception, 4, 1, 6});
    drivesim::SimDrive &b = AddSerialDrive(2, "LZR195");
    // Answers the probe, never a read: it stays not identified.
    b.AddFault({drivesim::FaultKind::Silence, 0, -1, 3});
    ASSERT_TRUE(line.Start());
    ASSERT_TRUE(SetComPortPath(4, line.SlavePath()));
    CFindMachine finder;
    const tagConverterInfo range = SerialRange(4, 1);
    ASSERT_EQ(finder.Search(&range, 2), 2);
    EXPECT_EQ(finder.GetFound(0).nStation, 1);
    EXPECT_EQ(finder.GetFound(0).strModel, "KQ900");
    EXPECT_EQ(finder.GetFound(1).nStation, 2);
    // An unidentified drive gets a text from the language table, not the range's KQ900, which
    // would pass for a real result.
    EXPECT_EQ(QString::fromStdString(finder.GetFound(1).strModel), GetLangText(QStringLiteral("IDS_CMachine_str47")));
    // Two addresses of 4 steps each: reads that fail are counted like those that succeed.
    EXPECT_EQ(log->done, 8);
}

// Ten addresses, .90 to .99, make 40 steps although only four drives answer. The results are
// expected in ascending address order.
TEST_F(FindMachine, Ipv4RangeWhereSomeAddressesAnswer)
{
    auto a = Server("127.0.0.90", 6450, "KQ900");
    auto b = Server("127.0.0.93", 6450, "LZR195");
    auto c = Server("127.0.0.96", 6450, "KQ6600");
    auto d = Server("127.0.0.98", 6450, "KQ900");
    // Turns this KQ900 into the KQ320 expected below. 0x4514 is not in the model code table, so
    // over UDP this register has a say in the model besides the code.
    d->Drive().Registers().Set(0x1002, 0x4514);
    CFindMachine finder;
    log->searcher = &finder;
    const tagConverterInfo range = UdpRange("127.0.0.90", 6450);
    ASSERT_EQ(finder.Search(&range, 10), 4);
    const char *models[] = {"KQ900", "LZR195", "KQ6600", "KQ320"};
    const char *ips[] = {"127.0.0.90", "127.0.0.93", "127.0.0.96", "127.0.0.98"};
    for (int i = 0; i < 4; ++i) {
        const tagConverterInfo f = finder.GetFound(i);
        EXPECT_EQ(f.nIPAddress, Ip(ips[i])) << i;
        EXPECT_EQ(f.strModel, models[i]) << i;
        EXPECT_EQ(f.nLinkType, 1);
        EXPECT_EQ(f.nPort, 6450);
        EXPECT_EQ(f.nOsciPort, 6451);
    }
    EXPECT_EQ(log->total, 40);
    EXPECT_EQ(log->done, 40);
    EXPECT_EQ(finder.GetAnswerCount(), 40);
    // A UDP link reads 0x1002 where a serial line reads 0x3016.
    EXPECT_EQ(Count(b->Drive(), 3, 0x1002), 1u);
    EXPECT_EQ(Count(b->Drive(), 3, 0x3016), 0u);
    // The counter grew while the view ran and never went back.
    EXPECT_TRUE(std::is_sorted(log->foundSeen.begin(), log->foundSeen.end()));
}

// "drivesim --model NAME", as a user starts it to try the program: each
// demo model answers the search as a drive of that model, by its code.
TEST_F(FindMachine, TheDrivesimProgramPlaysEachDemoModelByName)
{
    const char *models[] = {"KQ6600", "KQ900", "KQ900RECTIFIER", "LZR195"};
    // Held by pointer until the test ends, since the programs have to keep running during the
    // search.
    std::vector<std::unique_ptr<DrivesimProcess>> drives;
    for (int i = 0; i < 4; ++i) {
        const std::string at = "127.0.0." + std::to_string(94 + i) + ":6460:6461";
        drives.push_back(std::make_unique<DrivesimProcess>(std::vector<std::string>{"--udp", at, "--model", models[i]}));
        // Waited for before the search starts, as a program that isn't up yet would miss its
        // probe.
        ASSERT_TRUE(drives.back()->Ready()) << models[i];
    }
    CFindMachine finder;
    const tagConverterInfo range = UdpRange("127.0.0.94", 6460);
    ASSERT_EQ(finder.Search(&range, 4), 4);
    for (int i = 0; i < 4; ++i) {
        const tagConverterInfo f = finder.GetFound(i);
        EXPECT_EQ(f.nIPAddress, Ip("127.0.0.94") + uint32_t(i)) << models[i];
        EXPECT_EQ(f.strModel, models[i]);
    }
    // A model it does not know is refused with exit status 2.
    DrivesimProcess unknown({"--pty", "--model", "KQ9999"});
    EXPECT_FALSE(unknown.Ready());
    const int status = unknown.Stop();
    // The exit code means something only if the process ended by itself, hence this check first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST_F(FindMachine, AtMostOneRangeOf256AddressesIsSearched)
{
    // Every station of the line answers (bare drives, not identified).
    for (int station = 1; station <= 255; ++station)
        line.AddDrive(uint8_t(station));
    ASSERT_TRUE(line.Start());
    ASSERT_TRUE(SetComPortPath(4, line.SlavePath()));
    CFindMachine finder;
    const tagConverterInfo range = SerialRange(4, 1);
    // Asks for 300 addresses and is cut to MAX_FOUND, which is stations 1 to 256. The last one is
    // not sent, yet its 4 steps are settled, or the view would never complete.
    const int found = finder.Search(&range, 300);
    EXPECT_EQ(finder.m_nAddressCount, CFindMachine::MAX_FOUND);
    EXPECT_EQ(log->total, 4 * CFindMachine::MAX_FOUND);
    EXPECT_EQ(log->done, 4 * CFindMachine::MAX_FOUND);
    // Station 256 would be the broadcast station 0 on the wire: not sent.
    EXPECT_EQ(found, 255);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(finder.GetFound(i).nStation, i + 1) << i;
    EXPECT_EQ(finder.GetFound(CFindMachine::MAX_FOUND).strName, "");
    // Sums over the stations so that a fault on the whole line gives one failed check instead of
    // 255.
    int probedOnce = 0;
    for (int station = 1; station <= 255; ++station)
        probedOnce += Count(*line.FindDrive(uint8_t(station)), 6, 0x3200) == 1;
    EXPECT_EQ(probedOnce, 255);

    // A range from station 0 leaves the broadcast station out too.
    CFindMachine again;
    // Covers stations 0, 1 and 2. Station 0 is not sent but still counts its 4 steps, hence 12.
    // The finder's own count is checked here because the log still holds the sums of the first
    // search.
    const tagConverterInfo fromZero = SerialRange(4, 0);
    EXPECT_EQ(again.Search(&fromZero, 3), 2);
    EXPECT_EQ(again.GetFound(0).nStation, 1);
    EXPECT_EQ(again.GetAnswerCount(), 12);
    // The simulated drives log both searches: station 1 was in each of them, station 3 only in the
    // first.
    EXPECT_EQ(Count(*line.FindDrive(1), 6, 0x3200), 2u);
    EXPECT_EQ(Count(*line.FindDrive(3), 6, 0x3200), 1u);
}

// A link kind other than serial (0) or UDP (1), a null range and a count of zero each return 0
// before a view is made or a link is taken.
TEST_F(FindMachine, NoSearchWithoutALinkKindOrAddresses)
{
    CFindMachine finder;
    tagConverterInfo range = UdpRange("127.0.0.91", 6452);
    range.nLinkType = 3;
    EXPECT_EQ(finder.Search(&range, 4), 0);
    EXPECT_EQ(finder.Search(nullptr, 4), 0);
    // Puts the valid kind back, so that the count of zero is the only cause left.
    range.nLinkType = 1;
    EXPECT_EQ(finder.Search(&range, 0), 0);
    EXPECT_EQ(log->views, 0);
    EXPECT_EQ(finder.m_pCommuManage.load(), nullptr);
}

// A failure to open gives -1, distinct from the 0 of a search that has nothing to do, and it comes
// before a progress view is shown.
TEST_F(FindMachine, APortThatCannotOpenGivesMinusOne)
{
    ASSERT_TRUE(SetComPortPath(5, "/nonexistent/drivedesk-search-tty"));
    CFindMachine finder;
    const tagConverterInfo range = SerialRange(5, 1);
    EXPECT_EQ(finder.Search(&range, 3), -1);
    EXPECT_EQ(log->views, 0);
    // No link may stay registered under the finder, a local object whose address is void after
    // this test.
    EXPECT_EQ(g_CommuAction.GetMachine(&finder), nullptr);
}

// The search joins the link that the project's drive already has on port 6454. No server is
// started at the addresses it probes, .92 to .99, so its requests are still pending when the
// cancel comes.
TEST_F(FindMachine, ACancelledSearchOnASharedLinkLeavesNoTaskBehind)
{
    UseSettings(1000, 3, false, 1500);
    auto sim = Server("127.0.0.91", 6454, "KQ900");
    CTempProject project;
    CDrive drive(project, "P", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.91"));
    ASSERT_TRUE(drive->ConnectUdp(6454, 6455));
    // The drive has to be on line first, or the later check that it still is would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return drive->m_nLinkState == 0; }));

    // On the heap so that it can be destroyed in mid-test while the shared link lives on.
    auto finder = std::make_unique<CFindMachine>();
    log->cancelAt = 1;  // ends after the first settled step
    const tagConverterInfo range = UdpRange("127.0.0.92", 6454);
    const int found = finder->Search(&range, 8);
    // Shows that the link was usable, as -1 would mean it could not be opened; how many were found
    // before the cancel doesn't matter.
    EXPECT_GE(found, 0);
    // The full search would settle 8 * 4 = 32 steps.
    EXPECT_LT(log->done, 32);
    // Destroyed before the queues are looked at, since a task left behind would then point to a
    // finder that is gone.
    finder.reset();
    // The project's drive keeps its link; no task of the search is left on
    // it, and once a read behind a request still in flight has ended, the
    // drive is still on line.
    const size_t probes = Count(sim->Drive(), 6, 0x3200);
    CCommuManage *link = drive->m_pCommuManage.load();
    ASSERT_NE(link, nullptr);
    // Adds up the tasks of queues 0 to 3 for the eight addresses, and polls because the queues may
    // take a moment to empty. The cast to int keeps the value, as 127.x.x.x is below 0x80000000.
    EXPECT_TRUE(WaitUntil([&] {
        int left = 0;
        for (int q = 0; q < 4; ++q)
            for (uint32_t a = Ip("127.0.0.92"); a < Ip("127.0.0.92") + 8; ++a)
                left += link->UserGetTaskNum(q, int(a));
        return left == 0;
    }));
    ASSERT_TRUE(SendBehind(link, TASK_TYPE_ONCE_0, Ip("127.0.0.91"), 0));
    EXPECT_EQ(drive->m_nLinkState.load(), 0);
    // The same pointer as before, so the link was neither closed nor replaced.
    EXPECT_EQ(drive->m_pCommuManage.load(), link);
    EXPECT_LE(Count(sim->Drive(), 6, 0x3200), probes + 2); // the drive's own watchdog probes at most
    // The settings aren't part of the fixture, so the values given at the start would go on into
    // later tests.
    UseSettings(300, 2, true, 1500);
}

TEST(FindMachineTable, ModelCodes)
{
    const struct {
        int code;
        const char *model;
    } cases[] = {{1, "LZR110"},   {2, "LZR170A"},  {6, "LZR195"},        {7, "LZR110A"},
                 {8, "LZR110ARECTIFIER"}, {200, "KQ6600"}, {257, "LZM110"}, {265, "KQ45"},
                 {266, "RB37T"}, {267, "RB33T"}, {268, "RB35T"}, {269, "RB31T"},
                 {270, "KQ900RECTIFIER"}, {271, "KQ900"}, {272, "KQ4400"}, {514, "LZN110A"}};
    // EXPECT_STREQ reports a null result as a mismatch, so a code missing from the table fails
    // without a crash.
    for (const auto &c : cases)
        EXPECT_STREQ(CFindMachine::ModelOfCode(c.code), c.model) << c.code;
    // Codes between the listed ones, zero and negatives give null, and so does 0x4514, the value
    // the UDP test puts into register 0x1002.
    for (int code : {0, 3, 199, 0x4514, 0x5613, -1})
        EXPECT_EQ(CFindMachine::ModelOfCode(code), nullptr) << code;
}

} // namespace
