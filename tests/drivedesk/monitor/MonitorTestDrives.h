// Drives of the demo models that no link reaches: each has a data folder of
// its own (its name, its link kind, its run-time records) and words the test
// sets as a reply would, so that the monitoring views' decisions can be
// checked without a simulated drive.
#pragma once

#include "BaseTestSupport.h"
#include "CMachine.h"
#include "ConfigTables.h"
#include "DriveRecords.h"

#include "LanguageText.h"
#include "MachineTestTables.h"
#include "SharedMessages.h"

#include "projstore/CConverterFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

class CTestDrives {
public:
    ~CTestDrives()
    {
        // A drive's threads use its folder: the drives go first.
        m_Machines.clear();
        for (auto &f : m_Files)
            f->Close();
    }

    // On line unless told otherwise; link kind 0 serial, 1 Ethernet.
    CMachine *Add(const char *model, const char *name, int linkKind = 1, int linkState = 0)
    {
        auto file = std::make_unique<CConverterFile>();
        // The settings of both links, whichever kind the drive is.
        tagConverterInfo info = mtest::SerialRecord(name, model, 1, 1);
        const tagConverterInfo udp = mtest::UdpRecord(name, model, "127.0.0.1", 6000, 6001);
        info.nLinkType = linkKind;
        info.nIPAddress = udp.nIPAddress;
        info.nPort = udp.nPort;
        info.nOsciPort = udp.nOsciPort;
        EXPECT_EQ(file->Open(m_Folder.path().toStdString(), &info), EM_SUCCESS);
        auto machine = std::make_unique<CMachine>(QString::fromLatin1(model), QString());
        machine->m_pConverterFile = file.get();
        machine->m_nLinkState = linkState;
        CMachine *m = machine.get();
        m_Files.push_back(std::move(file));
        m_Machines.push_back(std::move(machine));
        m_List.push_back(m);
        return m;
    }
    // Takes the drive out of the list and destroys it, as deleting it would.
    void Remove(CMachine *pMachine)
    {
        m_List.remove(pMachine);
        for (auto it = m_Machines.begin(); it != m_Machines.end(); ++it)
            if (it->get() == pMachine) {
                m_Machines.erase(it);
                return;
            }
    }
    // The drive's data folder.
    CConverterFile *Folder(const CMachine *pMachine) { return pMachine->m_pConverterFile.load(); }

    std::list<CMachine *> m_List;

private:
    QTemporaryDir m_Folder;
    std::vector<std::unique_ptr<CConverterFile>> m_Files;
    std::vector<std::unique_ptr<CMachine>> m_Machines;
};

// Sets what the drive object keeps of its replies.
inline void SetFaultWords(CMachine *m, int32_t w0, int32_t w1, int32_t w2)
{
    m->m_nFaultWord[0] = w0;
    m->m_nFaultWord[1] = w1;
    m->m_nFaultWord[2] = w2;
}

// A copy of a drive's tables with an ALARM table of the test's own, so that
// the drive looks its alarms up there.
class CAlarmTables {
public:
    CAlarmTables(CMachine *pMachine, const std::vector<std::tuple<int, const char *, const char *, const char *>> &entries)
        : m_Tables(std::make_unique<tagMachineTables>(*pMachine->m_pConfigTables)),
          m_Alarms(std::make_unique<tagAlarmTable>())
    {
        int n = 0;
        for (const auto &[code, name, cause, remedy] : entries) {
            tagAlarmItem &item = *m_Alarms->items.Append();
            ++n;
            item.nCode = code;
            SetFieldText(item.szText2, QString::fromUtf8(name));
            SetFieldText(item.szText3, QString::fromUtf8(cause));
            SetFieldText(item.szText4, QString::fromUtf8(remedy));
        }
        m_Alarms->count = n;
        m_Tables->pAlarm = m_Alarms.get();
        pMachine->m_pConfigTables = m_Tables.get();
    }

private:
    std::unique_ptr<tagMachineTables> m_Tables;
    std::unique_ptr<tagAlarmTable> m_Alarms;
};

// The demo tables and the English texts for the whole test program, with
// English as the language of the run, and drives of the test's own.
class CMonitorTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
        g_UnknownText = Lang("IDS_CVelkStudioApp_str2");
        ASSERT_EQ(mtest::LoadDemoTables(), 0);
    }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        m_English.INDEX = QStringLiteral("EN");
        g_pCurLanguage = &m_English;
    }
    void TearDown() override { g_pCurLanguage = nullptr; }

    tagLanguage m_English;
    CTestDrives drives;
};
