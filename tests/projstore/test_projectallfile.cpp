// The whole project: drives with folders, the one-year ring, deletion safety.
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"

using namespace testsupport;

namespace {
class ProjectAllFileTest : public StoreTest {
protected:
    std::string Vkx() { return Path("P/P.vkx"); }

    // A project "P" with the given drives, closed on the given day.
    void MakeProject(std::vector<tagConverterInfo> drives, int year, int month, int day)
    {
        SetToday(year, month, day);
        CProjectAllFile p;
        ASSERT_EQ(p.CreateProject(m_dir, "P", &drives[0]), EM_SUCCESS);
        for (const tagConverterInfo &d : drives)
            ASSERT_EQ(p.AddConverter(&d), EM_SUCCESS);
        p.CloseProject();
    }

    // Puts one record into a day file of a drive, as if written a year ago.
    void Fill(const std::string &drive, const std::string &kind, int month, int day)
    {
        std::string folder = Path("P/" + drive + "/" + std::to_string(month));
        std::filesystem::create_directories(folder);
        WriteRaw(folder + "/" + kind + "_" + std::to_string(day) + ".db", Container(Bytes({1, 0, 7, 0, 0, 0})));
    }
    bool Filled(const std::string &drive, const std::string &kind, int month, int day)
    {
        std::string path = Path("P/" + drive + "/" + std::to_string(month) + "/" + kind + "_" +
                                std::to_string(day) + ".db");
        return Payload(path).size() == 6;
    }
    int ParseDate()
    {
        CProjectFile f;
        EXPECT_EQ(f.OpenProject(Vkx()), EM_SUCCESS);
        int d = f.GetInfo().nLastDate;
        f.CloseWithoutSave();
        return d;
    }
};

uint64_t Fnv1a(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

void PutLe(std::string &out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// An undo record as a kill leaves it in a work folder, by its byte layout:
// "VKUNDO01", total length, FNV-1a of the body; the body holds the name
// (2-byte length), the old size, the position and the saved bytes. Its
// file name is "\undo" and the name's FNV-1a in 16 hex digits.
void PlantUndo(const std::string &workFolder, const std::string &name, long long oldSize, long long position,
               const std::string &bytes)
{
    std::string body;
    PutLe(body, name.size(), 2);
    body += name;
    PutLe(body, uint64_t(oldSize), 8);
    PutLe(body, uint64_t(position), 8);
    PutLe(body, bytes.size(), 8);
    body += bytes;
    std::string record = "VKUNDO01";
    PutLe(record, 24 + body.size(), 8);
    PutLe(record, Fnv1a(body), 8);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)Fnv1a(name));
    WriteRaw(workFolder + "/\\undo" + hex, record + body);
}

// The text with one field of a drive's entry replaced (fields counted from
// 0: model, variant, name, link type, address, data port, ...).
std::string WithField(std::string text, const std::string &drive, int field, const std::string &value)
{
    size_t p = text.find("/^/" + drive + "/^/");
    EXPECT_NE(p, std::string::npos) << drive;
    p += 3 + drive.size();
    for (int k = 3; k < field; ++k)
        p = text.find("/^/", p + 3);
    const size_t end = text.find("/^/", p + 3);
    return text.replace(p + 3, end - p - 3, value);
}

struct RingCase {
    const char *what;
    int closed[3];
    int opened[3];
    std::vector<std::array<int, 2>> emptied; // (month, day)
    std::vector<std::array<int, 2>> kept;
};

TEST_F(ProjectAllFileTest, OneYearRingEmptiesTheDaysNotUsed)
{
    const RingCase cases[] = {
        {"10 to 14 March", {2027, 3, 10}, {2027, 3, 14}, {{3, 11}, {3, 12}, {3, 13}, {3, 14}}, {{3, 10}, {3, 15}, {3, 9}}},
        {"same day", {2027, 3, 14}, {2027, 3, 14}, {}, {{3, 14}, {3, 13}}},
        {"year end", {2026, 12, 28}, {2027, 1, 3}, {{12, 29}, {12, 31}, {1, 1}, {1, 3}}, {{12, 28}, {1, 4}}},
        {"leap day", {2028, 2, 27}, {2028, 3, 1}, {{2, 28}, {2, 29}, {3, 1}}, {{2, 27}, {3, 2}}},
        {"no leap day", {2027, 2, 27}, {2027, 3, 1}, {{2, 28}, {3, 1}}, {{2, 27}, {2, 29}}},
        {"month end", {2027, 4, 30}, {2027, 5, 2}, {{5, 1}, {5, 2}}, {{4, 30}, {4, 29}}},
        {"more than a year", {2025, 6, 1}, {2027, 3, 14}, {{6, 1}, {2, 29}, {3, 14}, {12, 31}}, {}},
        {"clock set back", {2027, 3, 14}, {2027, 3, 10}, {}, {{3, 10}, {3, 11}, {3, 14}}},
    };
    for (const RingCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Path("P"));
        MakeProject({SerialDrive("A", "KQ6600"), SerialDrive("B")}, c.closed[0], c.closed[1], c.closed[2]);
        for (auto md : c.emptied)
            for (const char *k : {"state", "fault", "log", "alarmhandle"})
                Fill("A", k, md[0], md[1]), Fill("B", k, md[0], md[1]);
        for (auto md : c.kept)
            for (const char *k : {"state", "fault", "log"})
                Fill("A", k, md[0], md[1]), Fill("B", k, md[0], md[1]);

        SetToday(c.opened[0], c.opened[1], c.opened[2]);
        CProjectAllFile p;
        ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
        for (auto md : c.emptied) {
            for (const char *k : {"state", "fault", "log", "alarmhandle"})
                EXPECT_FALSE(Filled("A", k, md[0], md[1])) << k << " " << md[0] << "/" << md[1];
            for (const char *k : {"state", "fault", "log"})
                EXPECT_FALSE(Filled("B", k, md[0], md[1])) << k << " " << md[0] << "/" << md[1];
            // Other models keep alarm-handling files they happen to have.
            EXPECT_TRUE(Filled("B", "alarmhandle", md[0], md[1]));
        }
        for (auto md : c.kept)
            for (const char *k : {"state", "fault", "log"})
                EXPECT_TRUE(Filled("A", k, md[0], md[1]) && Filled("B", k, md[0], md[1]))
                    << k << " " << md[0] << "/" << md[1];
        p.CloseProject();
    }
}

TEST_F(ProjectAllFileTest, NeverClosedProjectEmptiesNothing)
{
    SetToday(2027, 3, 14);
    {
        CProjectFile f;
        ASSERT_EQ(f.CreateProject(m_dir, "P", nullptr), EM_SUCCESS);
        tagConverterInfo a = SerialDrive("A");
        ASSERT_TRUE(f.AddConverter(&a));
        f.CloseWithoutSave();
    }
    EXPECT_EQ(ParseDate(), 0);
    Fill("A", "fault", 3, 14);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_TRUE(Filled("A", "fault", 3, 14));
}

TEST_F(ProjectAllFileTest, DateIsStampedAtOpenAndAtMidnight)
{
    MakeProject({SerialDrive("A"), SerialDrive("B")}, 2027, 3, 10);
    EXPECT_EQ(ParseDate(), MakeDateStamp({2027, 3, 10}));
    SetToday(2027, 3, 11);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(ParseDate(), MakeDateStamp({2027, 3, 11}));
    EXPECT_EQ(p.GetInfo().nLastDate, MakeDateStamp({2027, 3, 11}));

    // Drive B sits idle over midnight; A records on the new day. A year-old
    // file of B for the new day must be empty before the stamp moves on.
    Fill("B", "state", 3, 12);
    SetToday(2027, 3, 12);
    ASSERT_TRUE(p.FindConverterFile("A")->AddState(Record({}, {1})));
    EXPECT_EQ(ParseDate(), MakeDateStamp({2027, 3, 12}));
    EXPECT_FALSE(Filled("B", "state", 3, 12));

    // A crash now (no close) and a reopen the same day keep A's record.
    CProjectAllFile q;
    ASSERT_EQ(q.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(q.FindConverterFile("A")->GetStateCount(), 1);
}

TEST_F(ProjectAllFileTest, MidnightFromManyThreadsAtOnce)
{
    std::vector<tagConverterInfo> drives;
    for (int i = 0; i < 8; ++i)
        drives.push_back(SerialDrive("D" + std::to_string(i)));
    MakeProject(drives, 2027, 3, 10);
    SetToday(2027, 3, 10);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    SetToday(2027, 3, 11);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&p, i] {
            CConverterFile *f = p.FindConverterFile("D" + std::to_string(i));
            for (int n = 0; n < 20; ++n)
                f->AddState(Record({}, {n}));
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.FindConverterFile("D" + std::to_string(i))->GetStateCount(), 20);
    EXPECT_EQ(p.GetInfo().nLastDate, MakeDateStamp({2027, 3, 11}));
}

TEST_F(ProjectAllFileTest, AddAndDeleteDrives)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetProjectFolder(), Path("P"));

    tagConverterInfo a = SerialDrive("A");
    std::string before = ReadRaw(Vkx());
    ASSERT_TRUE(p.FindConverterFile("A")->AddFault(Record({}, {1})));
    EXPECT_EQ(p.AddConverter(&a), EM_DRIVE_REFUSED);
    EXPECT_EQ(p.FindConverterFile("A")->GetFaultCount(), 1);
    EXPECT_EQ(ReadRaw(Vkx()), before);
    EXPECT_EQ(p.AddConverter(nullptr), EM_BAD_ARGUMENT);
    for (const char *bad : {"", "..", "x/y", "a\\b", "x/^/y", "Pumpe\xe4"}) {
        tagConverterInfo d = SerialDrive(bad);
        EXPECT_EQ(p.AddConverter(&d), EM_BAD_ARGUMENT) << bad;
    }

    // A left-over folder of a new name is wiped first.
    std::filesystem::create_directories(Path("P/B/5"));
    WriteRaw(Path("P/B/5/fault_1.db"), "old");
    tagConverterInfo b = SerialDrive("B");
    ASSERT_EQ(p.AddConverter(&b), EM_SUCCESS);
    EXPECT_FALSE(Exists("P/B/5/fault_1.db"));
    EXPECT_EQ(p.GetInfo().nConverterCount, 2);
    EXPECT_NE(p.FindConverterFile("B"), nullptr);
    EXPECT_EQ(p.FindConverterFile("b"), nullptr);

    EXPECT_EQ(p.DelConverter("nobody"), EM_DRIVE_NOT_FOUND);
    ASSERT_EQ(p.DelConverter("A"), EM_SUCCESS);
    EXPECT_FALSE(Exists("P/A"));
    EXPECT_EQ(Payload(Vkx()).find("/^/A/^/"), std::string::npos);
    EXPECT_EQ(p.DelConverter("B"), EM_LAST_DRIVE);
    EXPECT_TRUE(Exists("P/B"));

    p.CloseProject();
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.AddConverter(&a), EM_DRIVE_REFUSED);
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    ASSERT_EQ(p.GetInfo().nConverterCount, 1);
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->strName, "B");
}

TEST_F(ProjectAllFileTest, FailedAddLeavesNoRecordAndNoFolder)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    std::string before = ReadRaw(Vkx());
    // A model text holding a separator of the project text cannot be saved.
    tagConverterInfo c = SerialDrive("C", "M/^/X");
    EXPECT_EQ(p.AddConverter(&c), EM_DRIVE_REFUSED);
    EXPECT_EQ(p.GetInfo().nConverterCount, 1);
    EXPECT_EQ(p.FindConverterFile("C"), nullptr);
    EXPECT_FALSE(Exists("P/C"));
    EXPECT_EQ(ReadRaw(Vkx()), before);
}

// Drives added in one call answer as if added one by one; those taken are
// all on disk and in the project file, in order, each folder with its files.
TEST_F(ProjectAllFileTest, DrivesAddedAtOnceAnswerEachAsAddedOneByOne)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    std::filesystem::create_directories(Path("P/D/5"));
    WriteRaw(Path("P/D/5/fault_1.db"), "old");
    const std::vector<enErrorMessage> results = p.AddConverters({
        SerialDrive("B", "KQ6600"),
        SerialDrive("A"),        // in the project already
        SerialDrive("x/y"),      // not a name
        SerialDrive("B"),        // taken earlier in the same call
        SerialDrive("C", "M/^/X"), // cannot be saved
        SerialDrive("D"),        // its left-over folder is wiped
    });
    EXPECT_EQ(results, (std::vector<enErrorMessage>{EM_SUCCESS, EM_DRIVE_REFUSED, EM_BAD_ARGUMENT,
                                                    EM_DRIVE_REFUSED, EM_DRIVE_REFUSED, EM_SUCCESS}));
    EXPECT_FALSE(Exists("P/C"));
    EXPECT_FALSE(Exists("P/D/5/fault_1.db"));
    const std::string empty = Magic() + Magic();
    for (const char *drive : {"B", "D"}) {
        SCOPED_TRACE(drive);
        EXPECT_NE(p.FindConverterFile(drive), nullptr);
        for (const char *file : {"config.db", "runtime.db", "mark.db", "modify.db", "12/fault_20.db",
                                 "12/state_20.db", "12/log_20.db"})
            EXPECT_EQ(ReadRaw(Path("P/" + std::string(drive) + "/" + file)), empty) << file;
        EXPECT_TRUE(LeftOvers(Path("P/" + std::string(drive))).empty());
    }
    EXPECT_EQ(ReadRaw(Path("P/B/12/alarmhandle_20.db")), empty);
    EXPECT_FALSE(Exists("P/D/12/alarmhandle_20.db"));
    const std::string text = Payload(Vkx());
    const size_t a = text.find("/^/A/^/"), b = text.find("/^/B/^/"), d = text.find("/^/D/^/");
    ASSERT_NE(d, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, d);
    EXPECT_NE(text.find("/*/3/*/"), std::string::npos) << "drive count";
    EXPECT_EQ(p.GetInfo().nConverterCount, 3);
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().nConverterCount, 3);
}

TEST_F(ProjectAllFileTest, DrivesAddedAtOnceStopAtTheLimit)
{
    std::vector<tagConverterInfo> drives;
    for (int i = 0; i < 258; ++i)
        drives.push_back(SerialDrive("D" + std::to_string(i)));
    CProjectAllFile p;
    ASSERT_EQ(p.CreateProject(m_dir, "P", &drives[0]), EM_SUCCESS);
    ASSERT_EQ(p.AddConverter(&drives[0]), EM_SUCCESS);
    const std::vector<enErrorMessage> results = p.AddConverters(drives);
    ASSERT_EQ(results.size(), 258u);
    EXPECT_EQ(results[0], EM_DRIVE_REFUSED);
    EXPECT_EQ(std::count(results.begin(), results.end(), EM_SUCCESS), 255);
    EXPECT_EQ(results[256], EM_DRIVE_REFUSED);
    EXPECT_EQ(results[257], EM_DRIVE_REFUSED);
    EXPECT_FALSE(Exists("P/D256"));
    EXPECT_TRUE(Exists("P/D255/config.db"));
    EXPECT_EQ(p.GetInfo().nConverterCount, 256);
}

// One drive that cannot get its folder: none of the call's drives is added,
// no folder of theirs is left, and the project file is as it was.
TEST_F(ProjectAllFileTest, DrivesAddedAtOnceAllFailTogether)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    const std::string before = ReadRaw(Vkx());
    const std::vector<enErrorMessage> results =
        p.AddConverters({SerialDrive("B"), SerialDrive("P.vkx"), SerialDrive("C"), SerialDrive("A")});
    EXPECT_EQ(results, (std::vector<enErrorMessage>{EM_CREATE_FAILED, EM_CREATE_FAILED, EM_CREATE_FAILED,
                                                    EM_DRIVE_REFUSED}));
    EXPECT_FALSE(Exists("P/B"));
    EXPECT_FALSE(Exists("P/C"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Vkx()));
    EXPECT_EQ(ReadRaw(Vkx()), before);
    EXPECT_EQ(p.GetInfo().nConverterCount, 1);
    EXPECT_EQ(p.FindConverterFile("B"), nullptr);
    EXPECT_TRUE(p.AddConverters({}).empty());
}

TEST_F(ProjectAllFileTest, DeletionNeverFollowsLinksOutOfTheProject)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    std::filesystem::create_directories(Path("outside/keep"));
    WriteRaw(Path("outside/keep/file"), "precious");
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    // A drive folder that is a link to elsewhere, and a link inside a folder.
    std::filesystem::create_directory_symlink(Path("outside"), Path("P/L"));
    std::filesystem::create_directory_symlink(Path("outside/keep"), Path("P/A/link"));
    tagConverterInfo l = SerialDrive("L");
    tagConverterInfo b = SerialDrive("B");
    ASSERT_EQ(p.AddConverter(&b), EM_SUCCESS);
    // Links are not the store's: the add is refused, the deletion leaves
    // the link and the folder holding it.
    EXPECT_EQ(p.AddConverter(&l), EM_FOLDER_NOT_OURS);
    EXPECT_EQ(ReadRaw(Path("outside/keep/file")), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(Path("P/L")));
    ASSERT_EQ(p.DelConverter("A"), EM_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("P/A/link")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("P/A")), {}), 1);
    EXPECT_EQ(ReadRaw(Path("outside/keep/file")), "precious");
}

// A folder of the user's where a project or drive folder goes: the store
// wipes only what holds nothing but its own files, and refuses the rest by
// name; every file of the user's survives every road.
TEST_F(ProjectAllFileTest, FoldersOfTheUsersFilesAreNeverWiped)
{
    const std::map<std::string, std::string> user = {
        {"Docs/Photos/a.jpg", "jpeg"},        {"Docs/Taxes/2025.pdf", "pdf"},
        {"Docs/notes.txt", "notes"},          {"Docs/Mixed/12/holiday.jpg", "jpeg"},
        {"Docs/Mixed2/config.db.bak", "bak"}, {"Docs/Deep/12/state_20.db/x", "x"},
        {"outside/keep", "precious"},
    };
    for (const auto &[file, bytes] : user) {
        std::filesystem::create_directories(std::filesystem::path(Path(file)).parent_path());
        WriteRaw(Path(file), bytes);
    }
    WriteRaw(Path("Docs/Mixed/config.db"), Magic() + Magic());
    std::filesystem::create_directory_symlink(Path("outside"), Path("Docs/Link"));
    // A left-over folder of the store's own files goes.
    std::filesystem::create_directories(Path("Docs/Old/3"));
    WriteRaw(Path("Docs/Old/3/fault_31.db"), "old");
    WriteRaw(Path("Docs/Old/runtime.db"), "old");

    CProjectAllFile p;
    tagConverterInfo photos = SerialDrive("Photos");
    EXPECT_EQ(p.CreateProject(m_dir, "Docs", &photos), EM_FOLDER_NOT_OURS);
    EXPECT_EQ(p.GetFailedFile(), Path("Docs/Photos"));
    EXPECT_FALSE(p.IsOpen());
    EXPECT_FALSE(Exists("Docs/Docs.vkx"));

    tagConverterInfo old = SerialDrive("Old");
    ASSERT_EQ(p.CreateProject(m_dir, "Docs", &old), EM_SUCCESS);
    EXPECT_FALSE(Exists("Docs/Old"));
    ASSERT_EQ(p.AddConverter(&old), EM_SUCCESS);
    const std::string before = ReadRaw(Path("Docs/Docs.vkx"));
    const std::vector<enErrorMessage> results = p.AddConverters(
        {SerialDrive("Taxes"), SerialDrive("Mixed"), SerialDrive("Mixed2"), SerialDrive("Deep"), SerialDrive("Link")});
    EXPECT_EQ(results, std::vector<enErrorMessage>(5, EM_FOLDER_NOT_OURS));
    EXPECT_EQ(ReadRaw(Path("Docs/Docs.vkx")), before);
    EXPECT_EQ(p.GetInfo().nConverterCount, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("Docs/Link")));

    // A file of the user's put into a drive's folder outlives the drive.
    tagConverterInfo photos2 = SerialDrive("New");
    ASSERT_EQ(p.AddConverter(&photos2), EM_SUCCESS);
    WriteRaw(Path("Docs/New/12/mine.txt"), "mine");
    ASSERT_EQ(p.DelConverter("New"), EM_SUCCESS);
    EXPECT_EQ(Snapshot(Path("Docs/New")), (std::map<std::string, std::string>{{"12", "<dir>"}, {"12/mine.txt", "mine"}}));
    p.CloseProject();

    for (const auto &[file, bytes] : user)
        EXPECT_EQ(ReadRaw(Path(file)), bytes) << file;
    EXPECT_EQ(ReadRaw(Path("Docs/Mixed/config.db")), Magic() + Magic());
}

// Records that name a file through a link, or anything not a plain file of
// the work folder, are removed unapplied: the file behind stays whole and
// the project opens.
TEST_F(ProjectAllFileTest, CraftedUndoRecordsNeverWriteOutsideTheirFolder)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    const std::string important(64, 'i');
    std::filesystem::create_directories(Path("outside/sub"));
    WriteRaw(Path("outside/important.txt"), important);
    WriteRaw(Path("outside/sub/important.txt"), important);
    std::filesystem::create_directory_symlink(Path("outside"), Path("P/A/lnk"));
    std::filesystem::create_symlink(Path("outside/important.txt"), Path("P/A/12/file.db"));
    std::filesystem::create_symlink(Path("outside/important.txt"), Path("P/A/top.db"));
    std::filesystem::create_directories(Path("P/A/real"));
    std::filesystem::create_directory_symlink(Path("outside/sub"), Path("P/A/real/deeper"));
    for (const char *name : {"lnk/important.txt", "12/file.db", "top.db", "real/deeper/important.txt",
                             "../outside/important.txt", "12"})
        PlantUndo(Path("P/A"), name, 20, 16, "XXXX");
    // The project folder is the project file's work folder.
    std::filesystem::create_symlink(Path("outside/important.txt"), Path("P/other.vkx"));
    PlantUndo(Path("P"), "other.vkx", 20, 16, "XXXX");

    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS) << p.GetLastFileError();
    EXPECT_EQ(ReadRaw(Path("outside/important.txt")), important);
    EXPECT_EQ(ReadRaw(Path("outside/sub/important.txt")), important);
    EXPECT_EQ(LeftOvers(Path("P")), std::vector<std::string>());
}

// A drive entry that does not read: named with its reason, the file kept as
// it was before its first rewrite, the drive's folder kept from an add.
TEST_F(ProjectAllFileTest, DamagedDriveEntriesAreNamedCopiedAndTheirFoldersKept)
{
    MakeProject({SerialDrive("A"), SerialDrive("B"), SerialDrive("C")}, 2026, 12, 20);
    {
        CProjectAllFile p;
        ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
        ASSERT_TRUE(p.FindConverterFile("B")->AddState(Record({}, {1})));
    }
    const std::string damaged =
        Container(WithField(WithField(Payload(Vkx()), "B", 5, "abc"), "C", 5, "99999999999"));
    WriteRaw(Vkx(), damaged);
    const auto folderB = Snapshot(Path("P/B"));

    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    const std::vector<tagDroppedEntry> expected = {
        {"B", tagDroppedEntry::BAD_NUMBER, 5, "abc"},
        {"C", tagDroppedEntry::BAD_NUMBER, 5, "99999999999"},
    };
    EXPECT_EQ(p.GetProjectFile().GetDroppedEntries(), expected);
    EXPECT_EQ(p.GetProjectFile().GetDroppedCopy(), Vkx() + ".dropped-1");
    EXPECT_EQ(ReadRaw(Vkx() + ".dropped-1"), damaged);
    EXPECT_NE(ReadRaw(Vkx()), damaged) << "stamped without them";
    EXPECT_EQ(p.GetInfo().nConverterCount, 1);

    tagConverterInfo b = SerialDrive("B");
    EXPECT_EQ(p.AddConverter(&b), EM_FOLDER_OF_DROPPED);
    EXPECT_EQ(Snapshot(Path("P/B")), folderB);
    // A dropped drive without a folder is added as any other.
    std::filesystem::remove_all(Path("P/C"));
    tagConverterInfo c = SerialDrive("C");
    EXPECT_EQ(p.AddConverter(&c), EM_SUCCESS);
    // Once the user agrees, the add wipes the folder.
    p.ReleaseDroppedFolder("B");
    ASSERT_EQ(p.AddConverter(&b), EM_SUCCESS);
    EXPECT_EQ(p.FindConverterFile("B")->GetStateCount(), 0);
    p.CloseProject();

    // A later damage makes a second copy; the first stays as it was. Opens
    // that rewrite nothing make no copy of the same bytes again.
    const std::string again = Container(WithField(Payload(Vkx()), "C", 9, "fast"));
    WriteRaw(Vkx(), again);
    for (int i = 0; i < 2; ++i) {
        CProjectFile f;
        ASSERT_EQ(f.OpenProject(Vkx()), EM_SUCCESS);
        EXPECT_EQ(f.GetDroppedCopy(), Vkx() + ".dropped-2");
        f.CloseWithoutSave();
    }
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetProjectFile().GetDroppedEntries(),
              std::vector<tagDroppedEntry>({{"C", tagDroppedEntry::BAD_NUMBER, 9, "fast"}}));
    EXPECT_EQ(ReadRaw(Vkx() + ".dropped-1"), damaged);
    EXPECT_EQ(ReadRaw(Vkx() + ".dropped-2"), again);
    EXPECT_FALSE(Exists("P/P.vkx.dropped-3"));
    EXPECT_EQ(LeftOvers(Path("P")), std::vector<std::string>());
}

// A creation with its drives is whole or nothing: a refused drive makes
// nothing, a failure part way removes what the call made and leaves what
// was there.
TEST_F(ProjectAllFileTest, CreationWithDrivesIsWholeOrLeavesNothing)
{
    CProjectAllFile p;
    const std::vector<tagConverterInfo> abc = {SerialDrive("A"), SerialDrive("B"), SerialDrive("C")};
    EXPECT_EQ(p.CreateProject(m_dir, "P", {SerialDrive("A"), SerialDrive("A")}), EM_DRIVE_REFUSED);
    EXPECT_EQ(p.CreateProject(m_dir, "P", {SerialDrive("A"), SerialDrive("x/y")}), EM_BAD_ARGUMENT);
    EXPECT_EQ(p.CreateProject(m_dir, "P", std::vector<tagConverterInfo>()), EM_BAD_ARGUMENT);
    EXPECT_FALSE(Exists("P"));

    int prepared = 0;
    const auto failAtB = [&](CConverterFile &f) {
        ++prepared;
        return f.GetInfo().strName != "B";
    };
    EXPECT_EQ(p.CreateProject(m_dir, "P", abc, failAtB), EM_CREATE_FAILED);
    EXPECT_EQ(p.GetFailedDrive(), "B");
    EXPECT_EQ(prepared, 2);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_FALSE(Exists("P"));

    // A folder there before keeps what it held; a plain file of a drive's
    // name stops the creation.
    std::filesystem::create_directories(Path("P"));
    WriteRaw(Path("P/C"), "mine");
    WriteRaw(Path("P/notes.txt"), "notes");
    const auto before = Snapshot(Path("P"));
    EXPECT_EQ(p.CreateProject(m_dir, "P", abc), EM_CREATE_FAILED);
    EXPECT_EQ(p.GetFailedFile(), Path("P/C"));
    EXPECT_EQ(Snapshot(Path("P")), before);

    std::filesystem::remove(Path("P/C"));
    const auto addRow = [](CConverterFile &f) { return f.AddRuntime(Record({}, {7})); };
    ASSERT_EQ(p.CreateProject(m_dir, "P", abc, addRow), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().nConverterCount, 3);
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    ASSERT_EQ(p.GetInfo().nConverterCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.GetInfo().pConverterInfo[i]->strName, abc[size_t(i)].strName);
        EXPECT_EQ(p.FindConverterFile(abc[size_t(i)].strName)->GetRuntimeCount(), 1);
    }
    EXPECT_EQ(ReadRaw(Path("P/notes.txt")), "notes");
    EXPECT_EQ(LeftOvers(Path("P")), std::vector<std::string>());
}

TEST_F(ProjectAllFileTest, DriveNamedLikeAFileOfTheProjectLeavesItAlone)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    std::string before = ReadRaw(Vkx());
    tagConverterInfo d = SerialDrive("P.vkx");
    EXPECT_EQ(p.AddConverter(&d), EM_CREATE_FAILED);
    EXPECT_EQ(ReadRaw(Vkx()), before);
    EXPECT_EQ(p.GetInfo().nConverterCount, 1);
    p.CloseProject();
    EXPECT_EQ(p.CreateProject(m_dir, "P", &d), EM_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_regular_file(Vkx()));
}

TEST_F(ProjectAllFileTest, CreateWipesALeftOverFirstDriveFolderOnly)
{
    std::filesystem::create_directories(Path("P/D1/3"));
    std::filesystem::create_directories(Path("P/Other"));
    tagConverterInfo d = SerialDrive("D1");
    CProjectAllFile p;
    ASSERT_EQ(p.CreateProject(m_dir, "P", &d), EM_SUCCESS);
    EXPECT_FALSE(Exists("P/D1"));
    EXPECT_TRUE(Exists("P/Other"));
    EXPECT_EQ(p.GetInfo().nConverterCount, 0);
    tagConverterInfo bad = SerialDrive("..");
    EXPECT_EQ(p.CreateProject(m_dir, "Q", &bad), EM_BAD_ARGUMENT);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_TRUE(Exists("P/Other"));
    EXPECT_EQ(p.CreateProject(m_dir, "", &d), EM_BAD_ARGUMENT);
}

TEST_F(ProjectAllFileTest, OpenFailuresCloseEverythingAndWriteNothing)
{
    CProjectAllFile p;
    EXPECT_EQ(p.OpenProject(Path("none/none.vkx")), EM_CREATE_FAILED);
    MakeProject({SerialDrive("A"), SerialDrive("B")}, 2026, 12, 20);
    WriteRaw(Path("P/B/runtime.db"), "damaged");
    std::string before = ReadRaw(Vkx());
    SetToday(2026, 12, 24);
    EXPECT_EQ(p.OpenProject(Vkx()), EM_INVALID_CONTENT);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.FindConverterFile("A"), nullptr);
    EXPECT_EQ(ReadRaw(Vkx()), before);

    WriteRaw(Vkx(), Container("/*/P/*/1/*/0/*/1/*//&//^/M/^/V/^/../^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&//*/"));
    before = ReadRaw(Vkx());
    EXPECT_EQ(p.OpenProject(Vkx()), EM_INVALID_CONTENT);
    p.CloseProject();
    EXPECT_EQ(ReadRaw(Vkx()), before);
}

// With many drives the user must learn which drive's file stopped the open.
TEST_F(ProjectAllFileTest, FailedOpenNamesTheFileAndTheDrive)
{
    MakeProject({SerialDrive("A"), SerialDrive("B"), SerialDrive("C")}, 2026, 12, 20);
    SetToday(2026, 12, 20);
    const struct {
        const char *damaged;
        const char *drive;
    } cases[] = {
        {"P/B/config.db", "B"}, {"P/B/modify.db", "B"}, {"P/C/12/state_20.db", "C"}, {"P/P.vkx", ""},
    };
    for (const auto &c : cases) {
        const std::string path = Path(c.damaged);
        const std::string before = ReadRaw(path);
        WriteRaw(path, "damaged");
        CProjectAllFile p;
        EXPECT_EQ(p.OpenProject(Vkx()), EM_INVALID_CONTENT) << c.damaged;
        EXPECT_EQ(p.GetFailedFile(), path);
        EXPECT_EQ(p.GetFailedDrive(), c.drive);
        WriteRaw(path, before);
        EXPECT_EQ(p.OpenProject(Vkx()), EM_SUCCESS) << c.damaged;
        EXPECT_EQ(p.GetFailedFile(), "");
        EXPECT_EQ(p.GetFailedDrive(), "");
    }
}

TEST_F(ProjectAllFileTest, SaveAsCopiesTheProjectButNotIntoItself)
{
    MakeProject({SerialDrive("A"), SerialDrive("B")}, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    ASSERT_TRUE(p.FindConverterFile("B")->AddMark(Record({}, {5})));
    ASSERT_TRUE(p.SaveAs(Path("Copy.vkx"), "P"));
    EXPECT_EQ(ReadRaw(Path("Copy/P.vkx")), ReadRaw(Vkx()));
    EXPECT_EQ(ReadRaw(Path("Copy/B/mark.db")), ReadRaw(Path("P/B/mark.db")));
    EXPECT_TRUE(Exists("Copy/A/config.db"));
    EXPECT_EQ(p.GetProjectFolder(), Path("P"));

    EXPECT_FALSE(p.SaveAs(Path("P"), "P2"));
    EXPECT_FALSE(p.SaveAs(Path("P/inner"), "P2"));
    EXPECT_FALSE(p.SaveAs(Path("P/A/"), "P2"));
    EXPECT_FALSE(Exists("P/inner"));
    EXPECT_FALSE(p.SaveAs(Path("Copy2"), "../evil"));
    EXPECT_FALSE(p.SaveAs(Path("no/such/folder"), "P"));

    CProjectAllFile copy;
    ASSERT_EQ(copy.OpenProject(Path("Copy/P.vkx")), EM_SUCCESS);
    EXPECT_EQ(copy.FindConverterFile("B")->GetMarkCount(), 1);
}

TEST_F(ProjectAllFileTest, NextNumberModifyAndGlobal)
{
    EXPECT_EQ(g_pProjectFile, nullptr);
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    CProjectAllFile p;
    p.setMaxNum("5");
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    p.setMaxNum("5");
    tagConverterInfo a = SerialDrive("A");
    a.nStation = 17;
    p.ModifyInfo(&a);
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().strMaxNameNum, "5");
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->nStation, 17);
    // The drive folder's own copy is not touched by the project's.
    EXPECT_EQ(p.FindConverterFile("A")->GetInfo().nStation, 17);
}

TEST_F(ProjectAllFileTest, Refuses257thDrive)
{
    std::vector<tagConverterInfo> drives;
    for (int i = 0; i < 256; ++i)
        drives.push_back(SerialDrive("D" + std::to_string(i)));
    MakeProject(drives, 2026, 12, 20);
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    tagConverterInfo extra = SerialDrive("extra");
    EXPECT_EQ(p.AddConverter(&extra), EM_DRIVE_REFUSED);
    EXPECT_FALSE(Exists("P/extra"));
    EXPECT_EQ(p.GetInfo().nConverterCount, 256);
}

// Runs the call with the folder (inside the test's own) not writable while
// its files are: as root, who writes anywhere, under another user that owns
// the files.
template <class F> void WithFolderNotWritable(const std::string &testFolder, const std::string &folder, F call)
{
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        call();
        chmod(folder.c_str(), 0755);
        return;
    }
    const uid_t nobody = 65534;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(e.path().c_str(), nobody, nobody), 0);
    // The way in, for that user, whatever the umask made of the folders.
    ASSERT_EQ(chmod(testFolder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(seteuid(nobody), 0);
    call();
    ASSERT_EQ(seteuid(0), 0);
    chmod(testFolder.c_str(), 0700);
}

TEST_F(ProjectAllFileTest, ProjectFolderThatCannotBeWrittenGivesAnErrorCode)
{
    MakeProject({SerialDrive("A"), SerialDrive("B")}, 2026, 12, 10);
    SetToday(2026, 12, 20);
    const auto before = Snapshot(Path("P"));
    WithFolderNotWritable(m_dir, Path("P"), [&] {
        CProjectAllFile p;
        EXPECT_EQ(p.OpenProject(Vkx()), EM_OPEN_FAILED);
        EXPECT_FALSE(p.IsOpen());
        EXPECT_EQ(p.FindConverterFile("A"), nullptr);
        EXPECT_NE(p.GetLastFileError().find(Path("P")), std::string::npos) << p.GetLastFileError();
        tagConverterInfo d = SerialDrive("D");
        EXPECT_EQ(p.CreateProject(Path("P"), "Q", &d), EM_CREATE_FAILED);
        EXPECT_FALSE(p.IsOpen());
    });
    // Today's new day files may stay; nothing that was there changed.
    const auto after = Snapshot(Path("P"));
    for (const auto &[path, bytes] : before)
        EXPECT_EQ(after.at(path), bytes) << path;
    EXPECT_EQ(LeftOvers(Path("P")), std::vector<std::string>());
    CProjectAllFile p;
    EXPECT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
}

TEST_F(ProjectAllFileTest, DriveNamedLikeATemporaryFileIsAnOrdinaryDrive)
{
    MakeProject({SerialDrive("A")}, 2026, 12, 20);
    // A stale folder of the name a rewrite once used, and a drive of it.
    std::filesystem::create_directories(Path("P/P.vkx.tmp"));
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    tagConverterInfo d = SerialDrive("P.vkx.new");
    ASSERT_EQ(p.AddConverter(&d), EM_SUCCESS);
    p.setMaxNum("3");
    EXPECT_EQ(p.GetLastFileError(), "");
    ASSERT_TRUE(p.FindConverterFile("P.vkx.new")->AddState(Record({}, {1})));
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().strMaxNameNum, "3");
    ASSERT_NE(p.FindConverterFile("P.vkx.new"), nullptr);
    EXPECT_EQ(p.FindConverterFile("P.vkx.new")->GetStateCount(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(Path("P/P.vkx.tmp")));
}

TEST_F(ProjectAllFileTest, DuplicateDriveEntryOpensOneDrive)
{
    MakeProject({SerialDrive("A"), SerialDrive("B")}, 2026, 12, 20);
    std::string text = Payload(Vkx());
    const size_t a = text.find("/^/M/^/V/^/A/^/");
    const size_t end = text.find("/&/", a) + 3;
    std::string second = text.substr(a, end - a);
    second.replace(second.find("/^/19200/^/"), 11, "/^/9600/^/");
    text.insert(end, second);
    WriteRaw(Vkx(), Container(text));
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().nConverterCount, 2);
    ASSERT_EQ(p.GetProjectFile().GetDroppedEntries().size(), 1u);
    EXPECT_EQ(p.GetProjectFile().GetDroppedEntries()[0].strName, "A");
    EXPECT_EQ(p.GetProjectFile().GetDroppedEntries()[0].nReason, tagDroppedEntry::DUPLICATE);
    EXPECT_EQ(p.FindConverterFile("A")->GetInfo().nBaud, 19200);
    // Days go by: the one folder keeps what was written on each.
    CConverterFile *drive = p.FindConverterFile("A");
    ASSERT_TRUE(drive->AddState(Record({}, {1})));
    SetToday(2026, 12, 21);
    ASSERT_TRUE(drive->AddState(Record({}, {2})));
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.FindConverterFile("A")->GetStateByTime(12, 20)->GetTipCount(), 1);
    EXPECT_EQ(p.FindConverterFile("A")->GetStateCount(), 1);
}

TEST_F(ProjectAllFileTest, DriveFolderThatIsALinkIsRefused)
{
    MakeProject({SerialDrive("A"), SerialDrive("B")}, 2026, 12, 20);
    std::filesystem::rename(Path("P/B"), Path("elsewhere"));
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path("P/B"));
    const auto outside = Snapshot(Path("elsewhere"));
    SetToday(2026, 12, 24);
    CProjectAllFile p;
    EXPECT_EQ(p.OpenProject(Vkx()), EM_CREATE_FAILED);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(Snapshot(Path("elsewhere")), outside);
}
} // namespace
