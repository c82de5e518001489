// The in-memory project over real project files in a temporary folder:
// create, open, close and reopen, adding and deleting drives, the link
// conflict rules, the drives on the same link and a change of link against
// simulated drives (127.0.0.80-89, ports 6500-6549). Serial drives use COM
// ports that lead nowhere, so they stay off line.
#include "MachineTestSupport.h"

#include "CProjectManage.h"
#include "CProjectViews.h"

#include "CCommuSerial.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace mtest;
namespace fs = std::filesystem;

namespace {

// Puts itself in as the project's views for as long as it lives and keeps each callback as a line
// of text, so a test can compare the calls and their order in one go. Tests make it after Create,
// which leaves the first drive out of the log. As a local of the test body it is gone, and taken
// out again, before TearDown closes the project.
class CViewsLog : public CProjectViews {
public:
    CViewsLog() { SetProjectViews(this); }
    ~CViewsLog() override { SetProjectViews(nullptr); }
    void OnMachineAdded(CMachine *m) override
    {
        // The count is read during the callback: "added Fan 2" shows that the drive is already in
        // the list when the views hear of it.
        calls.push_back("added " + CProjectManage::GetMachineName(m).toStdString() + " " +
                        std::to_string(g_ProjectManage.GetMachineCount()));
    }
    void OnMachineRemoving(CMachine *m) override
    {
        // HasMachine is written as 1 or 0, so "removing A 1" proves that the drive can still be
        // asked for its name and found in the list at this point.
        calls.push_back("removing " + CProjectManage::GetMachineName(m).toStdString() + " " +
                        std::to_string(g_ProjectManage.HasMachine(m)));
    }
    void OnMachineRemoved() override { calls.push_back("removed " + std::to_string(g_ProjectManage.GetMachineCount())); }
    std::vector<std::string> calls;
};

// All tests work on the one global g_ProjectManage, so each must leave it closed for the next. The
// sink and the temporary folder are members, which are destroyed after TearDown; the project is
// therefore closed while both still exist.
class Project : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    void SetUp() override
    {
        UseSettings(300, 2, false, 1500);
        // Covers every COM port the serial records below use, up to COM9 in the test with 256
        // drives. The paths do not exist, so opening one fails whatever hardware the computer has.
        for (int com = 1; com <= 9; ++com)
            ASSERT_TRUE(SetComPortPath(com, "/nonexistent/drivedesk-test-tty" + std::to_string(com)));
    }
    void TearDown() override
    {
        // Closed before the port paths are cleared, so that no drive is left that could still try
        // its COM port under another path.
        g_ProjectManage.CloseProject();
        for (int com = 1; com <= 9; ++com)
            SetComPortPath(com, "");
        UseSettings(300, 2, true, 1500);
    }
    QString Folder() const { return QString::fromStdString(temp.Path()); }
    QString Create(const tagConverterInfo &first, const char *name = "Demo")
    {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one. A failed create is recorded here and the test
        // goes on with whatever path the project then has.
        EXPECT_TRUE(g_ProjectManage.CreateProject(Folder(), QString::fromUtf8(name), &first));
        return g_ProjectManage.GetProjectPath();
    }
    // Counts the records in the project file's own table, which is separate from the list of
    // machines. Tests compare both, since a drive must be in the two or in neither.
    static int Records() { return g_ProjectManage.m_ProjectFile.GetProjectFile().GetInfo().nConverterCount; }
    static const tagConverterInfo &Record(int i)
    {
        // The index must be below Records(); callers check the count or know it from the drives
        // they added.
        return *g_ProjectManage.m_ProjectFile.GetProjectFile().GetInfo().pConverterInfo[i];
    }
    static std::vector<std::string> Names()
    {
        // Follows the order of the machine list, so comparing the result checks the order of the
        // drives as well as their names.
        std::vector<std::string> out;
        for (CMachine *m : g_ProjectManage.m_MachineList)
            out.push_back(CProjectManage::GetMachineName(m).toStdString());
        return out;
    }

    CSink sink;
    CTempProject temp;
};

TEST_F(Project, CreateGivesFolderNameNameVkxWithItsFirstDrive)
{
    const QString path = Create(SerialRecord("Pump", "KQ900", 1, 1));
    EXPECT_EQ(path, Folder() + "/Demo/Demo.vkx");
    EXPECT_TRUE(fs::exists(path.toStdString()));
    EXPECT_TRUE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(g_ProjectManage.GetProjectName(), QStringLiteral("Demo"));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 1);
    CMachine *m = g_ProjectManage.GetMachineAt(0);
    EXPECT_EQ(m->GetModelName(), QStringLiteral("KQ900"));
    // The same object, not an equal one: the machine works on the very folder entry the project
    // file finds by name, so a change through one is seen through the other.
    EXPECT_EQ(m->m_pConverterFile.load(), g_ProjectManage.m_ProjectFile.FindConverterFile("Pump"));
    EXPECT_EQ(m->m_nAddress.load(), 1);
    EXPECT_EQ(g_ProjectManage.CloseProject(), QString());
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);
    EXPECT_FALSE(g_ProjectManage.m_ProjectFile.IsOpen());
}

TEST_F(Project, CreateWithAFirstDriveOfNoLoadedModelClosesEverything)
{
    const tagConverterInfo first = SerialRecord("Pump", "NOSUCHMODEL", 1, 1);
    // The project is made together with its first drive, so a drive that cannot be made takes the
    // whole project down with it: no path, no machine, no open file and no folder for the drive.
    EXPECT_FALSE(g_ProjectManage.CreateProject(Folder(), QStringLiteral("Demo"), &first));
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), QString());
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);
    EXPECT_FALSE(g_ProjectManage.m_ProjectFile.IsOpen());
    EXPECT_FALSE(fs::exists(temp.Path() + "/Demo/Pump"));
}

TEST_F(Project, AddingADriveOfNoLoadedModelWritesNoRecord)
{
    const QString path = Create(SerialRecord("Pump", "KQ900", 1, 1));
    CViewsLog views;
    tagConverterInfo bad = SerialRecord("Fan", "KQ900", 1, 2);
    bad.strVersion = "V9.99"; // a variant whose tables never loaded
    EXPECT_FALSE(g_ProjectManage.AddMachine(&bad));
    EXPECT_FALSE(g_ProjectManage.AddMachine(nullptr));
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 1);
    EXPECT_FALSE(fs::exists(temp.Path() + "/Demo/Fan"));
    // A refused drive is never announced, so the views need not take back a row they had added.
    EXPECT_TRUE(views.calls.empty());
    // Closing and opening again reads the list from the disk, which shows that the refused drive
    // did not get into the file either.
    g_ProjectManage.CloseProject();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    EXPECT_EQ(Names(), std::vector<std::string>{"Pump"});
}

TEST_F(Project, AddedDriveHasOneRunTimeValuePerStatusRowAndDecimalDisplay)
{
    Create(SerialRecord("Pump", "KQ900", 1, 1));
    CViewsLog views;
    const tagConverterInfo fan = SerialRecord("Fan", "LZR195", 1, 2);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&fan));
    EXPECT_EQ(views.calls, std::vector<std::string>{"added Fan 2"});
    CMachine *m = g_ProjectManage.GetMachineAt(1);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->m_bHexDisplay.load());
    ASSERT_NE(m->m_pConfigTables, nullptr);
    const int rows = m->m_pConfigTables->pStatus->count;
    ASSERT_GT(rows, 0);
    CConverterFile *folder = m->m_pConverterFile;
    // The values are read under the machine's lock. An ASSERT in here leaves just the lambda, not
    // the test, so the checks after the block run even when one of these has failed.
    m->WithLock([&] {
        ASSERT_EQ(folder->GetRuntimeCount(), rows);
        for (int i = 0; i < rows; ++i) {
            const tagValueInfo *v = folder->GetRuntime(i);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->nValueCount, 1);
            EXPECT_EQ(v->nStringCount, 0);
            // Each new value starts as the number of its own status row: with three rows the first
            // values are 0, 1 and 2.
            EXPECT_EQ(v->nValue[0], i);
        }
    });
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan"}));
    EXPECT_EQ(Record(1).strName, "Fan");
}

// The run-time values of a drive's folder as its file holds them: each
// record's value count, string count and first value, read from the bytes.
std::vector<std::array<int, 3>> RuntimeFileRecords(const std::string &folder)
{
    // A missing file is not reported here: it gives an empty list, and the caller's check of the
    // record count fails instead.
    std::FILE *f = std::fopen((folder + "/runtime.db").c_str(), "rb");
    std::string raw;
    if (f) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            raw.append(buf, n);
        std::fclose(f);
    }
    std::vector<std::array<int, 3>> records;
    // 16 bytes at the head and 16 at the end are no payload. Without this check the length
    // raw.size() - 32 would wrap round to a huge number for a shorter file.
    if (raw.size() < 32)
        return records;
    std::string payload = raw.substr(16, raw.size() - 32);
    for (char &c : payload)
        c = char(~c);
    // Each record takes 6 bytes: value count, string count and a four-byte value, lowest byte
    // first. The bytes 1 0 5 1 0 0 give {1, 0, 261}, as 5 + 1 * 256 = 261. The fixed step fits
    // records with one value and no strings; a rest of fewer than 6 bytes is left out.
    for (size_t pos = 0; pos + 6 <= payload.size(); pos += 6) {
        // Through unsigned char first: a plain char of 0xFF may become -1, and or-ing that in
        // would set all the higher bits of the value.
        const auto b = [&](size_t i) { return int(static_cast<unsigned char>(payload[pos + i])); };
        records.push_back({b(0), b(1), b(2) | b(3) << 8 | b(4) << 16 | b(5) << 24});
    }
    return records;
}

// Drives added in one call: each as AddMachine adds it, in order; the first
// drive that could not be added gives the reason.
TEST_F(Project, DrivesAddedAtOnceAreAddedAsOneByOne)
{
    const QString path = Create(SerialRecord("Pump", "KQ900", 1, 1));
    CViewsLog views;
    tagConverterInfo bad = SerialRecord("Odd", "KQ900", 1, 3);
    bad.strVersion = "V9.99";
    // Two of the four are refused, Odd for its version and the second Pump for its name, which is
    // taken. A refusal does not stop the call, so Belt behind them is still added.
    const int added = g_ProjectManage.AddMachines({SerialRecord("Fan", "LZR195", 1, 2), bad,
                                                   SerialRecord("Pump", "KQ900", 1, 4),
                                                   SerialRecord("Belt", "KQ6600", 1, 5)});
    EXPECT_EQ(added, 2);
    EXPECT_EQ(views.calls, (std::vector<std::string>{"added Fan 2", "added Belt 3"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan", "Belt"}));
    // The reason names Odd, the first drive refused, and is not replaced by that of the later
    // Pump.
    EXPECT_NE(g_ProjectManage.GetFailureReason().indexOf(QStringLiteral("Odd")), -1);
    // A refused model or name is no file error; that flag is for the store failing to read or
    // write.
    EXPECT_FALSE(g_ProjectManage.HasFileError());
    EXPECT_FALSE(fs::exists(temp.Path() + "/Demo/Odd"));
    for (int i : {1, 2}) {
        CMachine *m = g_ProjectManage.GetMachineAt(i);
        ASSERT_NE(m->m_pConfigTables, nullptr);
        const int rows = m->m_pConfigTables->pStatus->count;
        ASSERT_GT(rows, 0);
        // Read from the disk while the project is still open, so the values must have been written
        // by AddMachines itself and not by the later close.
        const auto records = RuntimeFileRecords(m->m_pConverterFile.load()->GetFolder());
        ASSERT_EQ(int(records.size()), rows) << i;
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(records[size_t(row)], (std::array<int, 3>{1, 0, row})) << row;
        EXPECT_EQ(m->m_pConverterFile.load()->GetRuntimeCount(), rows);
        EXPECT_FALSE(m->m_bHexDisplay.load());
    }
    g_ProjectManage.CloseProject();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan", "Belt"}));
    EXPECT_EQ(g_ProjectManage.AddMachines({}), 0);
}

// The project file's payload lies between two 16-byte magics, every byte
// inverted.
std::string FlipPayload(std::string file)
{
    // Inverting twice gives the first bytes back, so the same function decodes and encodes. In a
    // file of 40 bytes it turns bytes 16 to 23. Written as i + 16 < size, since size - 16 would
    // wrap round for a file shorter than that.
    for (size_t i = 16; i + 16 < file.size(); ++i)
        file[i] = char(~static_cast<unsigned char>(file[i]));
    return file;
}

std::string ReadFile(const std::string &path)
{
    std::string bytes;
    // A file that cannot be opened reads as an empty text, so a comparison with known contents
    // fails for it too.
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    // Leaves this helper alone: the test that called it goes on, with the failure recorded.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A folder of the user's in a drive's place is named, and left whole; a
// drive entry the project file lost is named with its reason and the kept
// copy, and its folder goes to a new drive of the name only once released.
TEST_F(Project, UsersFoldersAndLostDrivesAreNamed)
{
    // The folder has to be there before the create, so that the drive Photos finds its place taken
    // by files that are not its own.
    fs::create_directories(temp.Path() + "/Demo/Photos");
    WriteFile(temp.Path() + "/Demo/Photos/a.jpg", "jpeg");
    const tagConverterInfo photos = SerialRecord("Photos", "KQ900", 1, 1);
    EXPECT_FALSE(g_ProjectManage.CreateProject(Folder(), QStringLiteral("Demo"), &photos));
    const QString folder = QString::fromStdString(temp.Path() + "/Demo/Photos");
    EXPECT_NE(g_ProjectManage.GetFailureReason().indexOf(folder), -1) << g_ProjectManage.GetFailureReason().toStdString();
    EXPECT_FALSE(fs::exists(temp.Path() + "/Demo/Demo.vkx"));

    // The refused create left the Demo folder usable: the same project name now works with a drive
    // whose folder is free.
    const QString path = Create(SerialRecord("Pump", "KQ900", 1, 1));
    EXPECT_EQ(g_ProjectManage.AddMachines({photos}), 0);
    EXPECT_TRUE(g_ProjectManage.HasRefusedFolder());
    EXPECT_NE(g_ProjectManage.GetFailureReason().indexOf(folder), -1);
    EXPECT_EQ(ReadFile(temp.Path() + "/Demo/Photos/a.jpg"), "jpeg");

    tagConverterInfo fan = SerialRecord("Fan", "KQ900", 1, 2);
    // A number that is easy to find in the file's text. The drive is serial, so its link does not
    // depend on it.
    fan.nPort = 4321;
    ASSERT_TRUE(g_ProjectManage.AddMachine(&fan));
    g_ProjectManage.CloseProject();
    std::string text = FlipPayload(ReadFile(path.toStdString()));
    const size_t port = text.find("/^/4321/^/");
    ASSERT_NE(port, std::string::npos);
    // Puts letters where a number belongs. The text gets one byte shorter, 9 for 10, but the
    // change lies inside the payload, so the 16 bytes at either end stay in place and FlipPayload
    // still finds its borders. The project was closed before, so no later save can write over the
    // edit.
    text.replace(port, 10, "/^/abc/^/");
    WriteFile(path.toStdString(), FlipPayload(text));

    // One unreadable entry does not fail the open: Pump is loaded, and the report tells which
    // drive was lost, which field and text were at fault, and the name of the kept copy.
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    const QString report = g_ProjectManage.GetDroppedReport();
    for (const QString &part : {QStringLiteral("Fan"), QStringLiteral("data port"), QStringLiteral("\"abc\""),
                                QStringLiteral("Demo.vkx.dropped-1")})
        EXPECT_NE(report.indexOf(part), -1) << part.toStdString() << " in " << report.toStdString();
    EXPECT_EQ(Names(), std::vector<std::string>{"Pump"});
    fan.nPort = -1;
    // Fan is no longer in the project, yet its folder is still on the disk and is held for it.
    // AddMachines refuses the name and lists the drive in GetKeptFolderDrives until
    // ReleaseDroppedFolder gives the folder up.
    EXPECT_EQ(g_ProjectManage.AddMachines({fan}), 0);
    ASSERT_EQ(g_ProjectManage.GetKeptFolderDrives().size(), 1u);
    EXPECT_EQ(g_ProjectManage.GetKeptFolderDrives()[0].strName, "Fan");
    g_ProjectManage.ReleaseDroppedFolder(QStringLiteral("Fan"));
    EXPECT_TRUE(g_ProjectManage.AddMachine(&fan));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan"}));
    g_ProjectManage.CloseProject();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    // The file now has a whole entry for Fan, so this open drops nothing and the earlier report
    // does not linger.
    EXPECT_EQ(g_ProjectManage.GetDroppedReport(), QString());
}

TEST_F(Project, OpenStopsAtTheThirdDriveWhoseModelDidNotLoad)
{
    // A model made for this test, so its tables can be marked as not loaded without touching a
    // model that other tests use.
    tagMachineTables *t = AddTestModel(QStringLiteral("PRJTEST"), {{{0x0100}}}, {{0x3000}});
    const QString path = Create(UdpRecord("A", "KQ900", "127.0.0.80", 6504, 6505));
    const tagConverterInfo b = SerialRecord("B", "LZR195", 1, 2);
    const tagConverterInfo c = SerialRecord("C", "PRJTEST", 1, 3);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&b));
    ASSERT_TRUE(g_ProjectManage.AddMachine(&c));
    g_ProjectManage.CloseProject();

    t->bValid = 0;
    EXPECT_FALSE(g_ProjectManage.OpenProject(path));
    // Set back before the first ASSERT below, which could end the test early and leave the model
    // marked as not loaded.
    t->bValid = 1;
    // A failed open leaves no project path, but the drives read before the failure stay in the
    // list with their links. That is why the test closes the project before it opens the file
    // again.
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), QString());
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    // The two drives were connected from their records.
    CMachine *a = g_ProjectManage.GetMachineAt(0);
    // The one address field holds the IP address for an Ethernet drive and the station number for
    // a serial one, as for B below.
    EXPECT_EQ(uint32_t(a->m_nAddress.load()), Ip("127.0.0.80"));
    EXPECT_EQ(a->GetLinkKind(), 1);
    EXPECT_NE(a->m_pCommuManage.load(), nullptr);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(1)->m_nAddress.load(), 2);
    g_ProjectManage.CloseProject();

    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), path);
}

TEST_F(Project, OpenOfAMissingFileFails)
{
    EXPECT_FALSE(g_ProjectManage.OpenProject(Folder() + "/none/none.vkx"));
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);
}

TEST_F(Project, EthernetConflicts)
{
    Create(UdpRecord("E", "KQ900", "127.0.0.82", 6510, 6520));
    // At E's address a clash arises when either new port equals either of E's two, 6510 or 6520,
    // in any pairing. The name is compared whatever the address. The null second argument means
    // that no drive is passed over.
    struct Case {
        const char *ip;
        int port, osci;
        const char *name;
        bool usable;
    } cases[] = {
        {"127.0.0.82", 6511, 6521, "N", true},
        {"127.0.0.82", 6511, 6510, "N", false},   // the new oscilloscope port is the other's data port
        {"127.0.0.82", 6510, 6530, "N", false},
        {"127.0.0.82", 6520, 6531, "N", false},   // the new data port is the other's oscilloscope port
        {"127.0.0.82", 6532, 6520, "N", false},
        {"127.0.0.83", 6510, 6520, "N", true},    // another address
        {"127.0.0.83", 6511, 6521, "E", false},   // the same name
    };
    for (const Case &c : cases) {
        const tagConverterInfo r = UdpRecord(c.name, "KQ900", c.ip, c.port, c.osci);
        EXPECT_EQ(g_ProjectManage.CheckLinkConflict(&r, nullptr), c.usable)
            << c.ip << " " << c.port << "/" << c.osci << " " << c.name;
    }
    // A serial drive never clashes with an Ethernet one.
    const tagConverterInfo s = SerialRecord("S", "KQ900", 1, 1);
    EXPECT_TRUE(g_ProjectManage.CheckLinkConflict(&s, nullptr));
    // Without a record there is nothing to allow, so the answer is the same as for a clash.
    EXPECT_FALSE(g_ProjectManage.CheckLinkConflict(nullptr, nullptr));
}

TEST_F(Project, SerialConflicts)
{
    Create(SerialRecord("P", "KQ900", 1, 1));
    // Drives on one COM port share one line: they need the same baud rate, data bits, parity and
    // stop bits, but different stations. On another port neither rule applies, as the last case
    // shows with P's own station and other settings.
    struct Case {
        int com, station, baud, dataBits;
        char parity;
        int stopBits;
        bool usable;
    } cases[] = {
        {1, 2, 19200, 8, 'n', 1, true},
        {1, 1, 19200, 8, 'n', 1, false},   // the same station
        {1, 2, 9600, 8, 'n', 1, false},    // other line settings on the same port
        {1, 2, 19200, 7, 'n', 1, false},
        {1, 2, 19200, 8, 'e', 1, false},
        {1, 2, 19200, 8, 'n', 2, false},
        {2, 1, 9600, 7, 'e', 2, true},     // another port
    };
    for (const Case &c : cases) {
        const tagConverterInfo r = SerialRecord("N", "KQ900", c.com, c.station, c.baud, c.dataBits, c.parity, c.stopBits);
        EXPECT_EQ(g_ProjectManage.CheckLinkConflict(&r, nullptr), c.usable)
            << "COM" << c.com << " station " << c.station << " " << c.baud;
    }
    const tagConverterInfo e = UdpRecord("U", "KQ900", "127.0.0.84", 6512, 6513);
    EXPECT_TRUE(g_ProjectManage.CheckLinkConflict(&e, nullptr));
}

TEST_F(Project, ConflictCheckGoesOnPastADriveWithoutCommonPorts)
{
    Create(UdpRecord("X", "KQ900", "127.0.0.85", 6514, 6515));
    const tagConverterInfo y = SerialRecord("Pump", "KQ900", 1, 1);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&y));
    // X has the same address but other ports and another name, so it raises no objection. The
    // refusal can come from the name of the second drive alone, which shows that the check does
    // not stop at the first drive that fits.
    const tagConverterInfo r = UdpRecord("Pump", "KQ900", "127.0.0.85", 6516, 6517);
    EXPECT_FALSE(g_ProjectManage.CheckLinkConflict(&r, nullptr));
}

TEST_F(Project, TheDriveBeingChangedIsPassedOver)
{
    Create(SerialRecord("P", "KQ900", 1, 1));
    const tagConverterInfo q = SerialRecord("Q", "KQ900", 1, 2);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&q));
    CMachine *p = g_ProjectManage.GetMachineAt(0);
    // P keeps its own name and station with a faster line: only Q can clash.
    tagConverterInfo moved = SerialRecord("P", "KQ900", 1, 1, 19200);
    EXPECT_TRUE(g_ProjectManage.CheckLinkConflict(&moved, p));
    // The same record without a drive to pass over now meets P itself, with its own name and
    // station, and is refused.
    EXPECT_FALSE(g_ProjectManage.CheckLinkConflict(&moved, nullptr));
    moved.nStation = 2;
    EXPECT_FALSE(g_ProjectManage.CheckLinkConflict(&moved, p));
    moved = SerialRecord("P", "KQ900", 1, 1, 9600);
    // Q stays on COM1 at its old baud rate, so one drive cannot be set to 9600 by itself.
    EXPECT_FALSE(g_ProjectManage.CheckLinkConflict(&moved, p));
}

TEST_F(Project, DrivesOnTheSameLink)
{
    Create(UdpRecord("A", "KQ900", "127.0.0.86", 6518, 6519));
    for (const tagConverterInfo &r :
         {UdpRecord("B", "KQ900", "127.0.0.86", 6518, 6519), UdpRecord("C", "KQ900", "127.0.0.87", 6518, 6519),
          SerialRecord("D", "KQ900", 1, 1), SerialRecord("E", "KQ900", 1, 2), SerialRecord("F", "KQ900", 2, 1)})
        ASSERT_TRUE(g_ProjectManage.AddMachine(&r));
    CMachine *a = g_ProjectManage.GetMachineAt(0);
    CMachine *b = g_ProjectManage.GetMachineAt(1);
    CMachine *d = g_ProjectManage.GetMachineAt(3);
    CMachine *e = g_ProjectManage.GetMachineAt(4);
    // The caller supplies the room; sixteen places are ample for the six drives of this project.
    CMachine *out[16] = {};

    tagConverterInfo r = UdpRecord("A", "KQ900", "127.0.0.86", 6522, 6523);
    // The ports in the record are new ones, yet B is found: it shares the address and ports that A
    // has now, so a change of A's link concerns B as well.
    ASSERT_EQ(g_ProjectManage.GetMachinesOnSameLink(&r, a, out), 2);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    // A new data port that C on another address uses: that is C's address too.
    r = UdpRecord("A", "KQ900", "127.0.0.87", 6519, 6524);
    EXPECT_EQ(g_ProjectManage.GetMachinesOnSameLink(&r, a, out), 0);
    // Moving A to serial COM2 with other line settings than F.
    r = SerialRecord("A", "KQ900", 2, 5, 9600);
    EXPECT_EQ(g_ProjectManage.GetMachinesOnSameLink(&r, a, out), 0);
    r = SerialRecord("A", "KQ900", 2, 1);
    EXPECT_EQ(g_ProjectManage.GetMachinesOnSameLink(&r, a, out), 2); // the station is not compared

    // D is already on COM1, so another baud rate still gives D and its neighbour E, who share the
    // line. Moving A onto COM2 with a rate that F does not use gave nothing above.
    r = SerialRecord("D", "KQ900", 1, 1, 9600);
    ASSERT_EQ(g_ProjectManage.GetMachinesOnSameLink(&r, d, out), 2);
    EXPECT_EQ(out[0], d);
    EXPECT_EQ(out[1], e);
    EXPECT_EQ(g_ProjectManage.GetMachinesOnSameLink(nullptr, d, out), 0);
    EXPECT_EQ(g_ProjectManage.GetMachinesOnSameLink(&r, d, nullptr), 0);
}

TEST_F(Project, ALinkChangeMovesTheDriveAndItsRecords)
{
    UseSettings(1000, 3, false, 1500);
    auto first = Server("127.0.0.80", 6500, "KQ900");
    auto second = Server("127.0.0.81", 6502, "KQ900");

    const QString path = Create(UdpRecord("Fan", "KQ900", "127.0.0.80", 6500, 6501));
    CMachine *m = g_ProjectManage.GetMachineAt(0);
    // The test takes link state 0 as connected. It must be reached first, or the change below
    // would be made on a link that never worked and the first server's log could be empty.
    ASSERT_TRUE(WaitUntil([&] { return m->m_nLinkState == 0; }));
    ASSERT_FALSE(first->Drive().Log().empty());

    const tagConverterInfo moved = UdpRecord("Fan", "KQ900", "127.0.0.81", 6502, 6503);
    g_ProjectManage.ModifyMachineLink(&moved, m);
    EXPECT_EQ(uint32_t(m->m_nAddress.load()), Ip("127.0.0.81"));
    // With the first server gone, the old link cannot answer any more. The wait below also asks
    // for entries in the second server's log, since the state alone might still be the 0 left from
    // the old link.
    first.reset();
    ASSERT_TRUE(WaitUntil([&] { return m->m_nLinkState == 0 && !second->Drive().Log().empty(); }));
    // The link is stored twice, in the drive's own folder and in the project file's record; both
    // must follow the change.
    EXPECT_EQ(m->m_pConverterFile.load()->GetInfo().nIPAddress, Ip("127.0.0.81"));
    EXPECT_EQ(m->m_pConverterFile.load()->GetInfo().nPort, 6502);
    EXPECT_EQ(Record(0).nIPAddress, Ip("127.0.0.81"));

    g_ProjectManage.CloseProject();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    EXPECT_EQ(Record(0).nIPAddress, Ip("127.0.0.81"));
    EXPECT_EQ(Record(0).nOsciPort, 6503);
    EXPECT_EQ(uint32_t(g_ProjectManage.GetMachineAt(0)->m_nAddress.load()), Ip("127.0.0.81"));
}

TEST_F(Project, DeletingDrivesKeepsTheLastOne)
{
    const QString path = Create(SerialRecord("A", "KQ900", 1, 1));
    const tagConverterInfo b = SerialRecord("B", "LZR195", 1, 2);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&b));
    CViewsLog views;
    CMachine *a = g_ProjectManage.GetMachineAt(0);
    CMachine *bm = g_ProjectManage.GetMachineAt(1);
    // The active drive is the one about to go, so the deletion has to clear this pointer;
    // otherwise it would point at a machine that is no longer in the project.
    g_ProjectManage.m_pActiveMachine = a;
    ASSERT_TRUE(fs::exists(temp.Path() + "/Demo/A"));
    EXPECT_EQ(g_ProjectManage.IndexOfMachine(a), 0);
    EXPECT_EQ(g_ProjectManage.IndexOfMachine(bm), 1);

    EXPECT_TRUE(g_ProjectManage.DeleteMachine(a));
    // From here on the pointer serves as a value to look up and must not be dereferenced. The
    // lookups answer false or -1 for a machine that is not in the list, and a second deletion is
    // refused.
    EXPECT_FALSE(g_ProjectManage.HasMachine(a));
    EXPECT_EQ(g_ProjectManage.IndexOfMachine(a), -1);
    // Positions close up after a deletion, so an index kept from before it may mean another drive:
    // B was 1 and is now 0.
    EXPECT_EQ(g_ProjectManage.IndexOfMachine(bm), 0);
    EXPECT_EQ(g_ProjectManage.m_pActiveMachine, nullptr);
    EXPECT_EQ(views.calls, (std::vector<std::string>{"removing A 1", "removed 1"}));
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(Record(0).strName, "B");
    EXPECT_FALSE(fs::exists(temp.Path() + "/Demo/A"));
    EXPECT_FALSE(g_ProjectManage.DeleteMachine(a));

    // The project keeps its last drive, in the file and in memory.
    EXPECT_FALSE(g_ProjectManage.DeleteMachine(bm));
    EXPECT_TRUE(g_ProjectManage.HasMachine(bm));
    EXPECT_EQ(Records(), 1);

    g_ProjectManage.CloseProject();
    EXPECT_FALSE(g_ProjectManage.HasMachine(bm));
    EXPECT_EQ(g_ProjectManage.IndexOfMachine(bm), -1);
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    EXPECT_EQ(Names(), std::vector<std::string>{"B"});
}

// Writes of the data store fail from a chosen kind on, as on a full disk.
class CFullDisk {
public:
    enum What { UNDO_RECORDS, EVERYTHING };
    explicit CFullDisk(What what)
    {
        // Set before the hook goes in, so that the first write it catches already sees the right
        // kind. The destructor takes the hook out altogether, so two of these objects must not be
        // alive at once.
        s_What = what;
        SetWriteHook(&CFullDisk::Write);
    }
    ~CFullDisk() { SetWriteHook(nullptr); }

private:
    static ssize_t Write(int fd, const void *buffer, size_t length, off_t position)
    {
        char link[64], path[PATH_MAX] = {};
        // The hook gets a file descriptor and no name. On Linux the entry /proc/self/fd/N is a
        // link to the open file, so reading it gives the path.
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink adds no closing zero; the zeroed array and the one byte held back supply it. If
        // the call fails, n is -1 and the write counts as no undo file.
        const ssize_t n = readlink(link, path, sizeof path - 1);
        const bool undo = n > 0 && std::string(path).find("\\undo") != std::string::npos;
        if (s_What == EVERYTHING || undo) {
            // Answers as pwrite does on a full disk, with -1 and the reason in errno, so the store
            // takes its ordinary error path.
            errno = ENOSPC;
            return -1;
        }
        return pwrite(fd, buffer, length, position);
    }
    // Static because the hook is a plain function without an object, and atomic so that a write
    // from another thread reads it whole.
    static inline std::atomic<What> s_What{EVERYTHING};
};

TEST_F(Project, FilesTheStoreCannotWriteAreReportedWithTheirReason)
{
    const QString path = Create(SerialRecord("Pump", "KQ900", 1, 1));
    const tagConverterInfo fan = SerialRecord("Fan", "LZR195", 1, 2), belt = SerialRecord("Belt", "LZR195", 1, 3);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&fan));
    // The system's own wording for a full disk, taken at run time because it depends on the
    // platform and the locale.
    const std::string noSpace = std::strerror(ENOSPC);
    CViewsLog views;
    {
        // The project file takes the drive, its run-time values do not fit:
        // the drive is not added half.
        CFullDisk full(CFullDisk::UNDO_RECORDS);
        EXPECT_FALSE(g_ProjectManage.AddMachine(&belt));
    }
    // Its configuration blocks did not fit either: the status bar was told.
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeFileFailedStatus(ENOSPC)));
    EXPECT_NE(g_ProjectManage.WithFileError(QStringLiteral("Failed.")).toStdString().find(noSpace), std::string::npos);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan"}));
    EXPECT_EQ(Records(), 2);
    EXPECT_FALSE(fs::exists(temp.Path() + "/Demo/Belt"));
    {
        CFullDisk full(CFullDisk::EVERYTHING);
        EXPECT_FALSE(g_ProjectManage.AddMachine(&belt));
        // A drive the project file cannot lose comes back at its place.
        CMachine *pump = g_ProjectManage.GetMachineAt(0);
        EXPECT_FALSE(g_ProjectManage.DeleteMachine(pump));
        EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan"}));
        // After the drive is put back, the position looked up for a machine must again match its
        // place in the list, for both drives.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(g_ProjectManage.IndexOfMachine(g_ProjectManage.GetMachineAt(i)), i);
        EXPECT_EQ(Records(), 2);
        EXPECT_TRUE(fs::exists(temp.Path() + "/Demo/Pump/config.db"));
        tagConverterInfo moved = fan;
        moved.nStation = 7;
        // The refused change must not stay in the file: after the reopen below, Fan's station is
        // still 2 and not 7.
        EXPECT_FALSE(g_ProjectManage.ModifyMachineLink(&moved, g_ProjectManage.GetMachineAt(1)));
        EXPECT_FALSE(g_ProjectManage.SetNextDriveNumber(4));
        EXPECT_FALSE(g_ProjectManage.SaveProjectAs(Folder() + "/Copy.vkx", QStringLiteral("Copy")));
        EXPECT_NE(g_ProjectManage.WithFileError(QString()).toStdString().find(noSpace), std::string::npos);
        g_ProjectManage.CloseProject();
        // Opening fails as well while nothing can be written, so it needs to write and not just to
        // read. The same path opens once the hook is gone.
        EXPECT_FALSE(g_ProjectManage.OpenProject(path));
    }
    // The last call the views got is a removal that ended with two drives in the list, so a view
    // that refreshes on it shows both again.
    EXPECT_EQ(views.calls.back(), "removed 2");
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Pump", "Fan"}));
    EXPECT_EQ(Record(1).nStation, 2);
    // A successful open clears the earlier file error, so the text comes back without a reason
    // added.
    EXPECT_EQ(g_ProjectManage.WithFileError(QStringLiteral("Failed.")), QStringLiteral("Failed."));
}

TEST_F(Project, AProjectOf256DrivesOpensClosesAndReopens)
{
    using clock = std::chrono::steady_clock;
    const QString path = Create(SerialRecord("D000", "KQ900", 9, 1));
    const char *models[] = {"KQ900", "LZR195", "KQ6600", "KQ900RECTIFIER"};
    for (int i = 1; i < tagProjectSaveInfo::MAX_CONVERTER; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "D%03d", i);
        // Stations run from 1 to 247 and then start again: drive 246 has 247, and drive 247 has 1,
        // the same as D000 on the same port. AddMachine takes it all the same; such clashes are
        // for CheckLinkConflict to find.
        const tagConverterInfo r = SerialRecord(name, models[i % 4], 9, 1 + i % 247);
        ASSERT_TRUE(g_ProjectManage.AddMachine(&r)) << i;
    }
    const tagConverterInfo more = SerialRecord("D256", "KQ900", 9, 5);
    // With D000 and the 255 drives of the loop the project is full, so one more is refused and the
    // count stays at 256.
    EXPECT_FALSE(g_ProjectManage.AddMachine(&more));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 256);

    auto t0 = clock::now();
    g_ProjectManage.CloseProject();
    const auto closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);

    t0 = clock::now();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    const auto openMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 256);
    const auto names = Names();
    for (int i = 0; i < 256; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "D%03d", i);
        // The drives come back in the order they were added, each with its own model, so the file
        // keeps positions and not just the set of names.
        EXPECT_EQ(names[i], name);
        EXPECT_EQ(g_ProjectManage.GetMachineAt(i)->GetModelName().toStdString(), i == 0 ? "KQ900" : models[i % 4]);
    }
    t0 = clock::now();
    g_ProjectManage.CloseProject();
    const auto closeAgainMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    // The times are printed for the reader and not checked, so a slow computer does not fail the
    // test.
    std::printf("256 drives: close %lld ms, open %lld ms, close %lld ms\n", (long long)closeMs, (long long)openMs,
                (long long)closeAgainMs);
}

} // namespace
