// The project file: its text, parsing, names and refusals.
#include "TestSupport.h"

using namespace testsupport;

namespace {
// Drives CProjectFile through real files in the test folder: a project is created or a hand-built
// text is put on disk, then the object is opened, changed, closed and opened again. What the
// object reports is compared with what the file holds. Tests read the stored text through Payload,
// or the raw bytes through ReadRaw where the whole file must match. Many checks depend on when a
// write happens, so the order of change, file read and CloseProject matters.
class ProjectFileTest : public StoreTest {
protected:
    // A project named P lives in a folder P that holds P.vkx, so tests that write the file by hand
    // must make that folder first.
    std::string VkxPath() { return Path("P/P.vkx"); }
};

const char *kExampleText = "/*/P/*/1/*/8260628/*/1/*//&//^/M/^/V/^/D1/^/0/^/0/^/0/^/0/^/1/^/1/^/19200/^/8/^/1/"
                           "^/n/^//&//*/";

TEST_F(ProjectFileTest, TextOfOneSerialDriveClosedOn20December2026)
{
    {
        CProjectFile p;
        ASSERT_EQ(p.CreateProject(m_dir, "P", nullptr), EM_SUCCESS);
        EXPECT_EQ(p.GetProjectFilePath(), VkxPath());
        tagConverterInfo d = SerialDrive("D1");
        ASSERT_TRUE(p.AddConverter(&d));
        p.CloseProject();
        EXPECT_FALSE(p.IsOpen());
    }
    EXPECT_EQ(Payload(VkxPath()), kExampleText);
    // The date packs into one integer as (year - 1900) * 65536 + month * 256 + day, with December
    // as 12: 8257536 + 3072 + 20 = 8260628.
    EXPECT_EQ(126 * 65536 + 12 * 256 + 20, 8260628);

    // A fresh object, so the values below can come only from the file and not from the state of
    // the one that wrote it.
    CProjectFile p;
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    const tagProjectSaveInfo &info = p.GetInfo();
    EXPECT_EQ(info.strProjectName, "P");
    EXPECT_EQ(info.strMaxNameNum, "1");
    EXPECT_EQ(info.nLastDate, 8260628);
    ASSERT_EQ(info.nConverterCount, 1);
    const tagConverterInfo &d = *info.pConverterInfo[0];
    EXPECT_EQ(d.strName, "D1");
    EXPECT_EQ(d.nBaud, 19200);
    EXPECT_EQ(d.cParity, 'n');
    EXPECT_EQ(d.nStopBits, 1);
    EXPECT_EQ(d.nComPort, 1);
}

TEST_F(ProjectFileTest, Ipv4IsWrittenSignedAndReadBack)
{
    CProjectFile p;
    ASSERT_EQ(p.CreateProject(m_dir, "P", nullptr), EM_SUCCESS);
    tagConverterInfo d = SerialDrive("E1");
    d.nLinkType = 1;
    d.nIPAddress = (192u << 24) | (168u << 16) | (1u << 8) | 10u;
    ASSERT_TRUE(p.AddConverter(&d));
    // The file is read before CloseProject, so this also shows that AddConverter saves at once.
    // The leading 1 is the link type, which the address follows.
    EXPECT_NE(Payload(VkxPath()).find("/^/1/^/-1062731510/^/"), std::string::npos);
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->nIPAddress, d.nIPAddress);
}

TEST_F(ProjectFileTest, StoredCountIsNotTrustedAndTrailingBytesAreIgnored)
{
    std::filesystem::create_directory(Path("P"));
    std::string entry = "/^/M/^/V/^/A/^/0/^/0/^/0/^/0/^/1/^/1/^/9600/^/8/^/1/^/e/^//&/";
    // The field after the link type is x where a number belongs, and the entry ends far too early.
    // Its name B comes before the damage and can still be reported.
    std::string broken = "/^/M/^/V/^/B/^/0/^/x/^//&/";
    // The header claims 3 drives but only two entries parse, so the count must come from the
    // entries. Offset 11 in the entry is the name: three characters of separator, M, three, V,
    // three, then A, which becomes C in the third entry.
    WriteRaw(VkxPath(), Container("/*/P/*/7/*/0/*/3/*//&/" + entry + broken +
                                  std::string(entry).replace(11, 1, "C") + "/*/old tail/*/junk"));
    CProjectFile p;
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    ASSERT_EQ(p.GetInfo().nConverterCount, 2);
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->strName, "A");
    EXPECT_EQ(p.GetInfo().pConverterInfo[1]->strName, "C");
    EXPECT_EQ(p.GetInfo().strMaxNameNum, "7");
    // The broken entry is named by what could be read of it.
    EXPECT_EQ(p.GetDroppedEntries(),
              std::vector<tagDroppedEntry>({{"B", tagDroppedEntry::NOT_AN_ENTRY, -1, ""}}));
}

TEST_F(ProjectFileTest, SecondEntryOfADriveNameIsDroppedAndReported)
{
    std::filesystem::create_directory(Path("P"));
    // Only the name and the COM port vary, so the port tells which of two entries with the same
    // name was kept.
    auto entry = [](const std::string &name, int com) {
        return "/^/M/^/V/^/" + name + "/^/0/^/0/^/0/^/0/^/" + std::to_string(com) + "/^/1/^/9600/^/8/^/1/^/e/^//&/";
    };
    WriteRaw(VkxPath(), Container("/*/P/*/4/*/0/*/4/*//&/" + entry("A", 1) + entry("B", 2) + entry("A", 3) +
                                  entry("B", 4) + "/*/"));
    CProjectFile p;
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    ASSERT_EQ(p.GetInfo().nConverterCount, 2);
    // The first entry of a name wins: ports 1 and 2 stay, 3 and 4 are dropped, and the drops are
    // reported in file order.
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->nComPort, 1);
    EXPECT_EQ(p.GetInfo().pConverterInfo[1]->nComPort, 2);
    EXPECT_EQ(p.GetDroppedEntries(), (std::vector<tagDroppedEntry>{{"A", tagDroppedEntry::DUPLICATE, -1, ""},
                                                                   {"B", tagDroppedEntry::DUPLICATE, -1, ""}}));
    // The next save lists each drive once.
    p.CloseProject();
    // The inner find locates A, and the outer one searches on from one character later, so npos
    // means there is no second A.
    EXPECT_EQ(Payload(VkxPath()).find("/^/A/^/", Payload(VkxPath()).find("/^/A/^/") + 1), std::string::npos);
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    EXPECT_TRUE(p.GetDroppedEntries().empty());
}

TEST_F(ProjectFileTest, NameTooLongForTheFileSystemIsRefusedBeforeAnythingIsMade)
{
    // pathconf gives -1 when there is no fixed limit or the call fails; the assertion below stops
    // the test then, before the length is used in arithmetic.
    long nameMax = pathconf(m_dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 8);
    // "<name>.vkx" must fit as well as the folder "<name>".
    for (long length = nameMax - 4 + 1; length <= nameMax + 1; ++length) {
        SCOPED_TRACE(length);
        CProjectFile p;
        EXPECT_EQ(p.CreateProject(m_dir, std::string(size_t(length), 'n'), nullptr), EM_BAD_ARGUMENT);
        // The refusal has to come before the folder is created, otherwise an empty project folder
        // would be left behind.
        EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    }
    CProjectFile p;
    // The longest name that works, 251 characters for a limit of 255, pins the boundary from the
    // other side.
    const std::string longest(size_t(nameMax - 4), 'n');
    ASSERT_EQ(p.CreateProject(m_dir, longest, nullptr), EM_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(longest + "/" + longest + ".vkx")));
}

TEST_F(ProjectFileTest, UnparsableTextIsRefusedAndNeverWritten)
{
    std::filesystem::create_directory(Path("P"));
    const std::string texts[] = {
        "",
        "no separators at all",
        "/*/P/*/1/*/0/*/0/*//&//*/",                  // no drive
        "/*/P/*/1/*/notanumber/*/1/*//&//^/M/^/V/^/D/^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&//*/",
        "/*/P/*/1/*/0/*/1/*//&//^/M/^/V/^/D/^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&/", // no closing
        // drive names that would escape the folder or are not names
        "/*/P/*/1/*/0/*/1/*//&//^/M/^/V/^/../^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&//*/",
        "/*/P/*/1/*/0/*/1/*//&//^/M/^/V/^/a\\b/^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&//*/",
        "/*/P/*/1/*/0/*/1/*//&//^/M/^/V/^/a\x01/^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&//*/",
        "/*/P/*/1/*/0/*/1/*//&//^/M/^/V/^/ . /^/0/^/0/^/0/^/0/^/1/^/1/^/1/^/8/^/1/^/n/^//&//*/",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        WriteRaw(VkxPath(), Container(text));
        // Raw bytes are kept rather than the payload, so any rewrite that changes the file shows
        // up, even one that leaves the text alone.
        std::string before = ReadRaw(VkxPath());
        CProjectFile p;
        EXPECT_EQ(p.OpenProject(VkxPath()), EM_INVALID_CONTENT);
        // A refused open leaves no project open, so saving and adding fail, and closing must not
        // write an empty project over a file that could not be read.
        EXPECT_FALSE(p.Save());
        tagConverterInfo d = SerialDrive("New");
        EXPECT_FALSE(p.AddConverter(&d));
        p.CloseProject();
        EXPECT_EQ(ReadRaw(VkxPath()), before);
    }
}

TEST_F(ProjectFileTest, NameRule)
{
    // Names of only dots and spaces are refused, while a dot inside a name is fine. The explicit
    // length 3 keeps the NUL byte in the string. Literals such as "\xdc" "berlauf" are split
    // because a hex escape would otherwise swallow the following b and e as digits.
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"Drive 1", true},        {"Überlauf", true},         {"a.b", true},
        {std::string(255, 'x'), true},
        {"", false},              {".", false},               {"..", false},
        {". .", false},           {"   ", false},             {std::string(256, 'x'), false},
        {"a/b", false},           {"a\\b", false},            {std::string("a\0b", 3), false},
        {"a\tb", false},          {"a\x7f", false},           {"x/^/y", false},
        {"x/&/y", false},         {"x/*/y", false},
        // Bytes that are no UTF-8: a Latin-1 letter, a cut sequence, an
        // overlong "/", a surrogate, above U+10FFFF; a 4-byte letter is fine.
        {"\xdc" "berlauf", false},  {"Pump\xc3", false},        {"a\xc0\xaf" "b", false},
        {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xf0\x9f\x9a\x80", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CProjectFile::IsValidName(c.name), c.valid) << c.name;
}

TEST_F(ProjectFileTest, CreateRefusesBadArguments)
{
    CProjectFile p;
    EXPECT_EQ(p.CreateProject("", "P", nullptr), EM_BAD_ARGUMENT);
    EXPECT_EQ(p.CreateProject(m_dir, "", nullptr), EM_BAD_ARGUMENT);
    EXPECT_EQ(p.CreateProject(m_dir, "..", nullptr), EM_BAD_ARGUMENT);
    EXPECT_EQ(p.CreateProject(m_dir, "a/b", nullptr), EM_BAD_ARGUMENT);
    // The arguments are well formed here but the parent folder does not exist, hence a different
    // code: missing parent levels are not created.
    EXPECT_EQ(p.CreateProject(m_dir + "/missing/deeper", "P", nullptr), EM_CREATE_FAILED);
    EXPECT_FALSE(p.IsOpen());
}

TEST_F(ProjectFileTest, DeleteModifyAndNextNumber)
{
    CProjectFile p;
    // The trailing slash on the folder must not change where the file ends up; VkxPath still finds
    // it below.
    ASSERT_EQ(p.CreateProject(m_dir + "/", "P", nullptr), EM_SUCCESS);
    for (const char *n : {"A", "B", "C"}) {
        // This drive ends with each pass of the loop, yet the entries are read afterwards, so the
        // project must not keep the pointer it is given.
        tagConverterInfo d = SerialDrive(n);
        ASSERT_TRUE(p.AddConverter(&d));
    }
    EXPECT_TRUE(p.DelConverter("B"));
    // Deleting an unknown name also returns true and leaves the list as it is.
    EXPECT_TRUE(p.DelConverter("nobody"));
    ASSERT_EQ(p.GetInfo().nConverterCount, 2);
    // The entries stay contiguous: C moves from index 2 to 1 once B is gone.
    EXPECT_EQ(p.GetInfo().pConverterInfo[1]->strName, "C");
    // Deleting does not save by itself.
    EXPECT_NE(Payload(VkxPath()).find("/^/B/^/"), std::string::npos);

    tagConverterInfo c = SerialDrive("C");
    c.nBaud = 115200;
    p.ModifyConverterInfo(&c);
    EXPECT_EQ(p.GetInfo().pConverterInfo[1]->nBaud, 115200);
    // Modifying C saved the whole project, which also carried the earlier deletion of B into the
    // file.
    EXPECT_EQ(Payload(VkxPath()).find("/^/B/^/"), std::string::npos);
    tagConverterInfo nobody = SerialDrive("Z");
    // An unknown name or a null pointer changes nothing; in particular, modifying does not add a
    // drive.
    p.ModifyConverterInfo(&nobody);
    p.ModifyConverterInfo(nullptr);
    EXPECT_EQ(p.GetInfo().nConverterCount, 2);

    EXPECT_TRUE(p.setMaxNameNum("17"));
    // The value would split the header into an extra field. The refusal leaves 17 in place, and
    // the file already holds it before the project is closed.
    EXPECT_FALSE(p.setMaxNameNum("1/*/2"));
    EXPECT_NE(Payload(VkxPath()).find("/*/P/*/17/*/"), std::string::npos);
    p.CloseProject();
    EXPECT_FALSE(p.setMaxNameNum("18"));
    EXPECT_FALSE(p.AddConverter(&c));
}

TEST_F(ProjectFileTest, LargeProjectsHaveNoTextLimitAndStopAt256Drives)
{
    CProjectFile p;
    ASSERT_EQ(p.CreateProject(m_dir, "P", nullptr), EM_SUCCESS);
    for (int i = 0; i < 256; ++i) {
        // The names alone come to more than 51200 characters, and each stays below the 255 allowed
        // for a name.
        tagConverterInfo d = SerialDrive(std::string(200, 'n') + std::to_string(i));
        ASSERT_TRUE(p.AddConverter(&d)) << i;
    }
    tagConverterInfo extra = SerialDrive("extra");
    EXPECT_FALSE(p.AddConverter(&extra));
    // A count held in eight bits would wrap from 256 to 0 and fail here.
    EXPECT_GT(p.GetInfo().nConverterCount, 0);
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    ASSERT_EQ(p.GetInfo().nConverterCount, 256);
    EXPECT_EQ(p.GetInfo().pConverterInfo[255]->strName, std::string(200, 'n') + "255");
}

TEST_F(ProjectFileTest, SaveAsCopiesAndStringHelpersCut)
{
    CProjectFile p;
    ASSERT_EQ(p.CreateProject(m_dir, "P", nullptr), EM_SUCCESS);
    ASSERT_TRUE(p.SaveAs(Path("copy.vkx")));
    // The copy is compared byte for byte while the project is still open.
    EXPECT_EQ(ReadRaw(Path("copy.vkx")), ReadRaw(VkxPath()));
    EXPECT_FALSE(p.SaveAs(Path("no/such.vkx")));

    char buf[4];
    // The size includes the terminator: four bytes hold abc and the closing NUL.
    CProjectFile::StringToChar("abcdef", buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    std::string s = "x";
    // A null source empties the target instead of leaving the old x in it.
    CProjectFile::CharToString(nullptr, s);
    EXPECT_EQ(s, "");
    CProjectFile::CharToString("Ä", s);
    EXPECT_EQ(s, "Ä");
}
} // namespace

namespace {
TEST_F(ProjectFileTest, TextsThatWouldFormASeparatorAreRefused)
{
    CProjectFile p;
    ASSERT_EQ(p.CreateProject(m_dir, "P", nullptr), EM_SUCCESS);
    tagConverterInfo model = SerialDrive("A", "&/"), parity = SerialDrive("B"), star = SerialDrive("C");
    parity.cParity = '&';
    star.strVersion = "*/x";
    EXPECT_FALSE(p.AddConverter(&model));
    EXPECT_FALSE(p.AddConverter(&parity));
    EXPECT_FALSE(p.AddConverter(&star));
    // All the separator characters occur here, but none stands between two slashes, so the text is
    // allowed and must come back unchanged.
    tagConverterInfo ok = SerialDrive("D", "a/b^c&d*e");
    ok.cParity = 'E';
    ASSERT_TRUE(p.AddConverter(&ok));
    ok.cParity = '*';
    p.ModifyConverterInfo(&ok);
    // A refused change leaves the stored drive untouched, so the parity is still E.
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->cParity, 'E');
    p.CloseProject();
    ASSERT_EQ(p.OpenProject(VkxPath()), EM_SUCCESS);
    ASSERT_EQ(p.GetInfo().nConverterCount, 1);
    EXPECT_EQ(p.GetInfo().pConverterInfo[0]->strModel, "a/b^c&d*e");
}
} // namespace
