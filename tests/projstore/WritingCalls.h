// The calls that write, as a table the failure tests run one by one over a
// sample project: each with a check that memory is as before a failed call.
#pragma once

#include <functional>
#include <memory>

#include "TestSupport.h"

namespace testsupport {

struct StoreOp {
    const char *what;
    // Runs the call on the open project; false (or an exception) is a failure.
    std::function<bool(CProjectAllFile &)> run;
    // Checks that memory still holds what it held before a failed call.
    std::function<void(CProjectAllFile &)> unchanged;
};

inline bool Succeeded(const StoreOp &op, CProjectAllFile &p)
{
    try {
        return op.run(p);
    } catch (const CFileException &) {
        return false;
    }
}

// A project "P" in the folder with drives A (KQ6600) and B, holding a little
// of everything: config blocks, states, marks, a run-time value, a fault, a
// log record and a past day's fault file.
inline void MakeSampleProject(const std::string &folder)
{
    std::filesystem::create_directories(folder);
    CProjectAllFile p;
    tagConverterInfo a = SerialDrive("A", "KQ6600"), b = SerialDrive("B");
    ASSERT_EQ(p.CreateProject(folder, "P", &a), EM_SUCCESS);
    ASSERT_EQ(p.AddConverter(&a), EM_SUCCESS);
    ASSERT_EQ(p.AddConverter(&b), EM_SUCCESS);
    CConverterFile *fa = p.FindConverterFile("A");
    fa->SetConfigType("TYPE");
    unsigned short block[100];
    for (int g = 0; g < 3; ++g) {
        std::fill(block, block + 100, static_cast<unsigned short>(g + 1));
        ASSERT_TRUE(fa->SaveConfig(block, g));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fa->AddState(Record({"s" + std::to_string(i)}, {i})));
        ASSERT_TRUE(fa->AddMark(Record({}, {i})));
    }
    ASSERT_TRUE(fa->AddRuntime(Record({}, {1})));
    ASSERT_TRUE(fa->AddFault(Record({"f"}, {1})));
    ASSERT_TRUE(p.FindConverterFile("B")->AddLog(Record({"l"}, {1})));
    p.CloseProject();
    WriteRaw(folder + "/P/A/12/fault_19.db", Container(Bytes({1, 0, 7, 0, 0, 0})));
}

inline CConverterFile &A(CProjectAllFile &p)
{
    return *p.FindConverterFile("A");
}

// The calls on the sample project, opened.
inline std::vector<StoreOp> WritingCalls()
{
    auto block = std::make_shared<std::vector<unsigned short>>(100, static_cast<unsigned short>(0xABCD));
    auto big = std::make_shared<tagValueInfo>();
    big->nStringCount = 20;
    for (int i = 0; i < 20; ++i)
        big->strValue[i] = std::string(1000, char('a' + i)); // 20 kB: the write crosses pages
    auto c = std::make_shared<tagConverterInfo>(SerialDrive("C"));
    auto b2 = std::make_shared<tagConverterInfo>(SerialDrive("B"));
    b2->nBaud = 9600;
    return {
        {"append a state", [](CProjectAllFile &p) { return A(p).AddState(Record({"new"}, {99})); },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetStateCount(), 3); }},
        {"append a 20 kB record", [big](CProjectAllFile &p) { return A(p).AddRuntime(*big); },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetRuntimeCount(), 1); }},
        {"append run-time values at once",
         [](CProjectAllFile &p) { return A(p).AddRuntimes({Record({}, {2}), Record({}, {3}), Record({}, {4})}); },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetRuntimeCount(), 1); }},
        {"overwrite a config block", [block](CProjectAllFile &p) { return A(p).SaveConfig(block->data(), 1); },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetConfig(1, 0), 2); }},
        {"config block past the end", [block](CProjectAllFile &p) { return A(p).SaveConfig(block->data(), 7); },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetConfigSize(), 5 + 600); }},
        {"longer config type",
         [](CProjectAllFile &p) {
             A(p).SetConfigType("LONGER-TYPE");
             return true;
         },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetConfigType(), "TYPE"); }},
        {"delete a mark", [](CProjectAllFile &p) { return A(p).DelMark(1); },
         [](CProjectAllFile &p) {
             ASSERT_EQ(A(p).GetMarkCount(), 3);
             EXPECT_EQ(A(p).GetMark(1)->nValue[0], 1);
         }},
        {"clear today's states",
         [](CProjectAllFile &p) {
             A(p).Clear(CConverterFile::KIND_STATE, 12, 20);
             return true;
         },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetStateCount(), 3); }},
        {"clear a past day",
         [](CProjectAllFile &p) {
             A(p).Clear(CConverterFile::KIND_FAULT, 12, 19);
             return true;
         },
         [](CProjectAllFile &p) { EXPECT_EQ(A(p).GetFaultByTime(12, 19)->GetTipCount(), 1); }},
        {"add a drive", [c](CProjectAllFile &p) { return p.AddConverter(c.get()) == EM_SUCCESS; },
         [](CProjectAllFile &p) {
             EXPECT_EQ(p.GetInfo().nConverterCount, 2);
             EXPECT_EQ(p.FindConverterFile("C"), nullptr);
         }},
        {"add drives at once",
         [](CProjectAllFile &p) {
             const std::vector<enErrorMessage> results =
                 p.AddConverters({SerialDrive("C"), SerialDrive("D", "KQ6600"), SerialDrive("E")});
             return results == std::vector<enErrorMessage>(3, EM_SUCCESS);
         },
         [](CProjectAllFile &p) {
             EXPECT_EQ(p.GetInfo().nConverterCount, 2);
             for (const char *name : {"C", "D", "E"})
                 EXPECT_EQ(p.FindConverterFile(name), nullptr) << name;
         }},
        {"delete a drive", [](CProjectAllFile &p) { return p.DelConverter("B") == EM_SUCCESS; },
         [](CProjectAllFile &p) {
             EXPECT_EQ(p.GetInfo().nConverterCount, 2);
             EXPECT_NE(p.FindConverterFile("B"), nullptr);
         }},
        {"next drive number",
         [](CProjectAllFile &p) {
             p.setMaxNum("7");
             return p.GetLastFileError().empty();
         },
         [](CProjectAllFile &p) { EXPECT_EQ(p.GetInfo().strMaxNameNum, "1"); }},
        {"modify a drive",
         [b2](CProjectAllFile &p) {
             p.ModifyInfo(b2.get());
             return p.GetLastFileError().empty();
         },
         [](CProjectAllFile &p) { EXPECT_EQ(p.GetInfo().pConverterInfo[1]->nBaud, 19200); }},
    };
}

// A fresh copy of the sample project for each case, kept in memory where
// possible (the cases are many).
class SampleProjectTest : public StoreTest {
protected:
    bool InMemory() const override { return true; }

    std::string Template() { return Path("tpl"); }
    std::string Work() { return Path("work"); }
    std::string Vkx() { return Work() + "/P/P.vkx"; }

    void SetUp() override
    {
        StoreTest::SetUp();
        MakeSampleProject(Template());
    }

    void FreshCopy()
    {
        std::filesystem::remove_all(Work());
        std::filesystem::copy(Template(), Work(), std::filesystem::copy_options::recursive);
    }

    // The bytes a call writes when nothing cuts it.
    long long BytesOf(const StoreOp &op)
    {
        FreshCopy();
        CProjectAllFile p;
        EXPECT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
        CutWrites cut;
        EXPECT_TRUE(Succeeded(op, p)) << op.what;
        return cut.Bytes();
    }

    static std::vector<long long> CutPoints(long long total)
    {
        std::vector<long long> cuts;
        for (long long k = 0; k < total; ++k) {
            bool edge = k < 40 || k >= total - 20 || k % 4096 < 2 || k % 4096 > 4094;
            if (edge || k % std::max<long long>(1, total / 40) == 0)
                cuts.push_back(k);
        }
        return cuts;
    }
};

} // namespace testsupport
