// What the program's benchmarks share: a table loading without windows and
// the simulated drives in a drivesim process of their own, so that the CPU
// time measured is the benchmark's.
#pragma once

#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "Settings.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Loads the configuration tables without a window; problems go to stderr.
class CQuietUi : public CConfigLoadUi {
public:
    void ShowModelListError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    CLoadSplash *CreateSplash() override { return new CWaitOnlySplash; }
    bool AskContinue(const std::vector<tagLoadResult> &) override { return true; }
};

// The demo tables of the source tree with the English texts, and the
// settings of a bench of many drives (1 s time-outs, 3 tries, reconnect on,
// the function codes re-read every funCodeTime seconds). False, and said on
// stderr, when the KQ900 tables did not load.
inline bool LoadBenchDemoTables(const char *bench, int funCodeTime)
{
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    g_pReadExcelConfigure = new CReadExcelConfigure;
    CQuietUi ui;
    if (LoadConfigTables(QStringLiteral(DD_SOURCE_DIR "/dist/"), QStringLiteral("EN"), ui) != 0 ||
        !FindMachineConfig(QStringLiteral("KQ900"), QString())) {
        std::fprintf(stderr, "%s: the demo tables did not load\n", bench);
        return false;
    }
    g_ComTimeOut = 1000;
    g_EthTimeOut = 1000;
    g_ComRetry = 3;
    g_EthRetry = 3;
    g_RetryConnect = true;
    g_RetryTime = 300000;
    g_SaveTime = 30;
    g_FunCodeTime = funCodeTime;
    return true;
}

// Times a figure and its peer in alternating rounds (between runs after
// each of them) and prints each as its median and spread (lowest to
// highest) in milliseconds, the peer under the figure. Returns the figure's
// median over the peer's.
inline double CompareAlternating(int rounds, const char *title, const std::function<void()> &figure,
                               const char *peerTitle, const std::function<void()> &peer,
                               const std::function<void()> &between = {})
{
    const auto time = [](const std::function<void()> &f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> a, b;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(time(figure));
        if (between)
            between();
        b.push_back(time(peer));
        if (between)
            between();
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::printf("%-52s %9.3f ms (%.3f to %.3f)\n", title, a[a.size() / 2], a.front(), a.back());
    std::printf("  peer: %-44s %9.3f ms (%.3f to %.3f)\n", peerTitle, b[b.size() / 2], b.front(), b.back());
    return b[b.size() / 2] > 0 ? a[a.size() / 2] / b[b.size() / 2] : 0;
}

// A generated model of groups x codes: scaled decimals, option codes and
// hexadecimal codes, consecutive registers (group << 8 | index) per group,
// no hidden group, no identification, an empty status table.
inline void AddGeneratedBenchModel(const QString &model, int groups, int codes)
{
    for (auto &slot : g_pMachineListItems) {
        if (!slot) {
            slot = new tagMachineListItem;
            slot->strModel = model;
            slot->nHiddenGroup = -1;
            slot->nIdentValue = -1;
            slot->nPasswordCode = -1;
            break;
        }
    }
    tagMachineTables *t = GetOrAddMachineConfig(model, QString());
    for (int g = 0; g < groups; ++g) {
        tagFunCodeGroup &group = t->groups[g];
        SetFieldText(group.szName, QStringLiteral("Group %1").arg(g));
        group.count = codes;
        for (int i = 0; i < codes; ++i) {
            tagFunCode &c = *group.codes.Append();
            c.nComRegister = c.nEthRegister = (g << 8) | i;
            c.nIndex = i;
            c.nScale = i % 10 < 7 ? 100 : 1;
            c.nDisplayType = i % 10 < 7 ? 1 : (i % 10 < 9 ? 0 : 2);
            SetFieldText(c.szName, QStringLiteral("Parameter %1 of group %2").arg(i).arg(g));
            SetFieldText(c.szMin, QStringLiteral("0"));
            SetFieldText(c.szMax, c.nDisplayType == 1 ? QStringLiteral("600.00") : QStringLiteral("4"));
            SetFieldText(c.szDefault, QStringLiteral("1"));
            SetFieldText(c.szUnit, QStringLiteral("Hz"));
            tagFunCodeOption **tail = &c.pOptions;
            if (c.nDisplayType == 0) {
                for (int o = 0; o < 5; ++o) {
                    auto *node = new tagFunCodeOption{};
                    SetFieldText(node->szText, QStringLiteral("%1:Choice %1").arg(o));
                    node->nValue = int16_t(o);
                    *tail = node;
                    tail = &node->pNext;
                }
                c.nOptionCount = 5;
            }
        }
    }
    t->pStatus = new tagStatusTable{};
    t->bValid = 1;
}

// drivesim arguments of running KQ900 drives (identification 271, run
// state 3) on count UDP addresses from firstIp, all on one port pair.
inline std::vector<std::string> Kq900UdpSimArgs(uint32_t firstIp, int count, unsigned dataPort, unsigned osciPort)
{
    std::vector<std::string> args = {"--reg", "0x2103=271", "--reg", "0x3000=3"};
    for (int i = 0; i < count; ++i) {
        const uint32_t ip = firstIp + uint32_t(i);
        char text[48];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u:%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                      ip & 0xFF, dataPort, osciPort);
        args.push_back("--udp");
        args.push_back(text);
    }
    return args;
}

// The simulated drives: a drivesim process (the program at that path),
// stopped by its pid.
class CSimProcess {
public:
    CSimProcess(const char *program, const std::vector<std::string> &args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, program, &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_Out = fdopen(out[0], "r");
        char line[512];
        while (m_Out && fgets(line, sizeof line, m_Out)) {
            std::string l(line);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            if (l.rfind("PTY ", 0) == 0)
                pty = l.substr(4);
            if (l == "READY") {
                ready = true;
                break;
            }
        }
    }
    ~CSimProcess()
    {
        Stop();
        if (m_Out)
            fclose(m_Out);
    }
    // Ends the process; its output then reaches its end.
    void Stop()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Pid = -1;
        }
    }
    // What the process writes after "READY" (with --log, its requests).
    FILE *Output() const { return m_Out; }
    bool ready = false;
    std::string pty;

private:
    pid_t m_Pid = -1;
    FILE *m_Out = nullptr;
};
