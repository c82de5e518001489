// The parameter views on a generated model of 50 groups x 100 codes, in the
// real main frame (offscreen): switching the active drive (the tab pane, its
// fifty pages and the parameter tree rebuilt), one value message of 100
// codes refreshed in the tree and the page, the 350 value messages of an
// upload through the frame's handler, RecordParamChange with 100 records
// kept, the watched-parameter view rebuilt for 100 and 500 marks, one value
// message with 200 watched rows, the compare with defaults over 5,000 codes
// and a find that misses over 5,000 rows. Each figure is the median of
// alternating runs with its spread, printed beside its peer measured in the
// same run: the same cells written into or read from bare tree-list
// controls, or the data store's own work.
#include "CAllParaTabPane.h"
#include "CDlgCompareCode.h"
#include "CFormViewMould.h"
#include "CFormViewSelectPara.h"
#include "CFormviewParaEdit.h"
#include "ParamChangeRecord.h"
#include "ParamMarks.h"
#include "RecordParamChange.h"

#include "CMachine.h"
#include "CMainFrame.h"
#include "ConfigTables.h"
#include "HubProject.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "Settings.h"
#include "SharedMessages.h"

#include "CTreeListCtrl.h"
#include "DialogControls.h"
#include "MessageBox.h"
#include "projstore/projstore.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGroups = 50;
constexpr int kCodes = 100;

const QString kModel = QStringLiteral("BENCH50");

// 50 groups of 100 codes: scaled decimals, option codes and hexadecimal
// codes, consecutive registers per group.
void AddBenchModel()
{
    for (auto &slot : g_pMachineListItems) {
        if (!slot) {
            slot = new tagMachineListItem;
            slot->strModel = kModel;
            slot->nHiddenGroup = -1;
            slot->nIdentValue = -1;
            slot->nPasswordCode = -1;
            break;
        }
    }
    tagMachineTables *t = GetOrAddMachineConfig(kModel, QString());
    for (int g = 0; g < kGroups; ++g) {
        tagFunCodeGroup &group = t->groups[g];
        SetFieldText(group.szName, QStringLiteral("Group %1").arg(g));
        group.count = kCodes;
        for (int i = 0; i < kCodes; ++i) {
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

class CBenchProject : public CHubProject {
public:
    bool HasMachine(const CMachine *m) const override
    {
        return std::find(drives.begin(), drives.end(), m) != drives.end();
    }
    int GetMachineCount() const override { return int(drives.size()); }
    CMachine *GetMachineAt(int i) const override
    {
        return i >= 0 && i < GetMachineCount() ? drives[size_t(i)] : nullptr;
    }
    CShellDrive *GetShellDrive(const CMachine *) const override { return nullptr; }
    void SetActiveMachine(CMachine *) override {}
    QString GetRunStateText(const CMachine *) const override { return QString(); }
    QString GetCommErrorText(const CMachine *, int) const override { return QString(); }
    void CloseProject() override {}
    std::vector<CMachine *> drives;
};

struct tagFigure {
    double median, low, high;
};

// Alternating runs of the two sides; milliseconds per run.
std::pair<tagFigure, tagFigure> Measure(const std::function<void()> &view, const std::function<void()> &peer,
                                        int runs)
{
    std::vector<double> a, b;
    const auto time = [](const std::function<void()> &f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    for (int r = 0; r < runs; ++r) {
        a.push_back(time(view));
        b.push_back(time(peer));
    }
    const auto figure = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return tagFigure{v[v.size() / 2], v.front(), v.back()};
    };
    return {figure(a), figure(b)};
}

void Print(const char *what, const std::pair<tagFigure, tagFigure> &f, const char *peer, double goalMs)
{
    std::printf("%-44s %9.3f ms (%.3f-%.3f)   %s %9.3f ms (%.3f-%.3f)   ratio %.2f", what, f.first.median, f.first.low,
                f.first.high, peer, f.second.median, f.second.low, f.second.high,
                f.second.median > 0 ? f.first.median / f.second.median : 0.0);
    if (goalMs > 0)
        std::printf("   goal < %g ms: %s", goalMs, f.first.median < goalMs ? "met" : "MISSED");
    std::printf("\n");
}

// The peer of a drive switch: as many rows and cells written into bare
// controls (one tree of 50 nodes and 50 lists of 100 rows).
class CBarePeer : public QWidget, public CMessageWnd {
public:
    CBarePeer() : CMessageWnd(this)
    {
        RegisterTreeListClass();
        for (int k = 0; k <= kGroups; ++k) {
            auto list = std::make_unique<CTreeListCtrl>();
            list->Create(TL_WS_CHILD | TL_WS_VISIBLE | 0x110F, QRect(0, 0, 1000, 600), this, GetSafeHwnd(),
                         UINT(k + 1));
            for (int c = 0; c < 8; ++c)
                list->InsertColumn(c, QStringLiteral("C%1").arg(c), -2);
            m_Lists.push_back(std::move(list));
        }
    }
    void Fill()
    {
        CTreeListCtrl &tree = *m_Lists[0];
        tree.DeleteAllItems();
        for (int g = 0; g < kGroups; ++g) {
            const HTREEITEM node = tree.InsertItem(QStringLiteral("P%1 Group").arg(g));
            CTreeListCtrl &page = *m_Lists[size_t(g + 1)];
            page.DeleteAllItems();
            for (int i = 0; i < kCodes; ++i) {
                for (CTreeListCtrl *list : {&tree, &page}) {
                    const HTREEITEM row = list->InsertItem(u"", list == &tree ? node : TVI_ROOT);
                    for (int c = 1; c < 8; ++c)
                        list->SetItemText(row, c, QStringLiteral("text %1").arg(c));
                }
            }
        }
    }
    CTreeListCtrl &List(int k) { return *m_Lists[size_t(k)]; }

private:
    std::vector<std::unique_ptr<CTreeListCtrl>> m_Lists;
};

// The cached values of a group as a read of tick would leave them.
void NewGroupValues(CMachine *drive, int group, int tick)
{
    for (int i = 0; i < kCodes; ++i)
        drive->m_Values[group][i] = int16_t(tick + i);
}

// The peer of the watched view: as many rows and cells written into a bare list.
void FillBareRows(CTreeListCtrl &list, int rows)
{
    list.DeleteAllItems();
    for (int r = 0; r < rows; ++r) {
        const HTREEITEM row = list.InsertItem(u"");
        for (int c = 1; c < 8; ++c)
            list.SetItemText(row, c, QStringLiteral("text %1").arg(c));
    }
}

// Marks of the first n codes of the model, in code order.
void SetMarks(CMachine *drive, int n)
{
    while (!ReadMarkWords(drive).empty())
        RemoveCodeMark(drive, ReadMarkWords(drive).front());
    for (int k = 0; k < n; ++k)
        AddCodeMark(drive, MarkCodeWord(k / kCodes, k % kCodes));
}

void BenchWatchedView(CMachine *active, CBarePeer &peer)
{
    CFormViewSelectPara *view = g_pFormViewSelectPara;
    if (!view)
        return;
    for (int marks : {100, 500}) {
        SetMarks(active, marks);
        const std::string what = "watched view rebuilt for " + std::to_string(marks) + " marks";
        Print(what.c_str(),
              Measure(
                  [&] {
                      view->RebuildForDrive(nullptr);
                      view->RebuildForDrive(active);
                  },
                  [&] { FillBareRows(peer.List(1), marks); }, 7),
              "bare rows", marks == 500 ? 200 : 0);
    }
    SetMarks(active, 200);
    view->RebuildForDrive(nullptr);
    view->RebuildForDrive(active);
    const int word = int(MakeParamValueLParam(1, 0, kCodes));
    int tick = 0;
    Print("one value message, 200 watched rows",
          Measure(
              [&] {
                  NewGroupValues(active, 1, tick++);
                  view->RefreshValues(word);
              },
              [&] {
                  for (int i = 0; i < kCodes; ++i)
                      peer.List(1).SetItemText(peer.List(1).GetRowItem(100 + i), 3, QString::number(tick + i));
              },
              21),
          "bare cells", 50);
    SetMarks(active, 0);
    view->RebuildForDrive(nullptr);
    view->RebuildForDrive(active);
}

// The peer of both: the tree's cells a walk over its 5,000 rows reads.
void ReadTreeCells()
{
    CTreeListCtrl &tree = g_pFormviewParaEdit->m_wndTree;
    volatile qsizetype size = 0;
    for (HTREEITEM node = tree.GetRootItem(); node; node = tree.GetNextSiblingItem(node))
        for (HTREEITEM row = tree.GetChildItem(node); row; row = tree.GetNextSiblingItem(row))
            size = size + tree.GetItemString(row, 1).size() + tree.GetItemString(row, 2).size() +
                   tree.GetItemString(row, 3).size() + tree.GetItemString(row, 6).size();
}

void BenchCompareAndFind(CMachine *active, CBarePeer &)
{
    if (!g_pFormviewParaEdit || g_pFormviewParaEdit->m_pMachine != active)
        return;
    // Half the codes off their defaults.
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kCodes; ++i)
            active->m_Values[g][i] = int16_t(i % 2 ? 100 + i : 1);
    g_pFormviewParaEdit->RebuildAll();
    CDlgCompareCode dlg;
    dlg.OnInitDialog();
    Print("compare with defaults over 5,000 codes", Measure([&] { dlg.OnCompare(); }, [] { ReadTreeCells(); }, 7),
          "tree cells read", 50);
    int k = 0;
    Print("a find that misses over 5,000 rows",
          Measure([&] { g_pFormviewParaEdit->FindCode(QStringLiteral("no such name %1").arg(k++)); },
                  [] { ReadTreeCells(); }, 7),
          "tree cells read", 50);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Links bind loopback; the drives' address has no listener.
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    QApplication app(argc, argv);
    QTemporaryDir home, project;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    // The frame keeps its tabs in setting.ini; a copy takes them.
    g_SettingIniPath = home.filePath(QStringLiteral("setting.ini"));
    QFile::copy(QStringLiteral(DD_SOURCE_DIR "/dist/setting.ini"), g_SettingIniPath);
    QFile::setPermissions(g_SettingIniPath, QFile::ReadOwner | QFile::WriteOwner);
    // Questions are answered yes (the compare goes on); a find that misses
    // says so each time, which is no news here.
    SetMessageBoxHook([](const QString &text, const QString &, UINT type) {
        if ((type & 0xF) == MB_YESNO)
            return IDYES;
        if (text != GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str3")))
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return IDOK;
    });
    LoadSharedTexts();
    g_bLoggedIn = true;
    AddBenchModel();

    // Two drives of the model with data folders, on a link to an address
    // nobody answers: writes are queued, never answered within the run.
    std::vector<std::unique_ptr<CConverterFile>> folders;
    std::vector<std::unique_ptr<CMachine>> drives;
    CBenchProject hub;
    for (int k = 0; k < 2; ++k) {
        tagConverterInfo info;
        info.strName = "Drive" + std::to_string(k);
        info.strModel = kModel.toStdString();
        info.nLinkType = 1;
        info.nIPAddress = (127u << 24) | uint32_t(200 + k);
        info.nPort = 6790;
        info.nOsciPort = 6791;
        folders.push_back(std::make_unique<CConverterFile>());
        if (folders.back()->Open(project.path().toStdString(), &info) != EM_SUCCESS)
            return 1;
        drives.push_back(std::make_unique<CMachine>(kModel, QString()));
        drives.back()->m_pConverterFile = folders.back().get();
        drives.back()->m_nAddress = int32_t(info.nIPAddress);
        drives.back()->SyncDataFile(kModel, QString());
        hub.drives.push_back(drives.back().get());
    }
    g_EthTimeOut = 65000;
    g_EthRetry = 1;
    drives[0]->ConnectUdp(6790, 6791);

    CMainFrame frame;
    frame.LoadFrame(128);
    frame.resize(1400, 900);
    frame.show();
    frame.SetHubProject(&hub);
    frame.SetActiveMachine(drives[1].get());
    QApplication::processEvents();

    CBarePeer peer;
    std::printf("parameter views, %d groups x %d codes; median of alternating runs (spread)\n", kGroups, kCodes);
    int next = 0;
    Print("switch the active drive (pane, pages, tree)",
          Measure([&] { frame.SetActiveMachine(drives[size_t(next++ % 2)].get()); }, [&] { peer.Fill(); }, 5),
          "bare lists", 500);

    // Active drive 0 from here on.
    if (frame.m_pActiveMachine != drives[0].get())
        frame.SetActiveMachine(drives[0].get());
    CMachine *active = drives[0].get();
    CFormViewMould *page = g_pAllParaTabPane->m_pPages[7];
    const int word = int(MakeParamValueLParam(7, 0, kCodes));
    int tick = 0;
    Print("one value message of 100 codes, tree and page",
          Measure(
              [&] {
                  NewGroupValues(active, 7, tick++);
                  g_pFormviewParaEdit->RefreshValues(word);
                  page->RefreshValues(7 << 8, kCodes);
              },
              [&] {
                  for (int i = 0; i < kCodes; ++i) {
                      peer.List(0).SetItemText(peer.List(0).GetRowItem(i), 3, QString::number(tick + i));
                      peer.List(8).SetItemText(peer.List(8).GetRowItem(i), 3, QString::number(tick + i));
                  }
              },
              21),
          "bare cells", 1);

    // An upload: 350 blocks of about 14 codes, every group, one message each.
    std::vector<LPARAM> messages;
    for (int g = 0; g < kGroups; ++g)
        for (int b = 0; b < 7; ++b)
            messages.push_back(MakeParamValueLParam(uint32_t(g), uint32_t(b * 14), b == 6 ? 16 : 14));
    Print("an upload's 350 value messages via the frame",
          Measure(
              [&] {
                  for (LPARAM m : messages)
                      SendMessage(g_hMainWnd, WM_MACHINE_PARAM_VALUE, reinterpret_cast<WPARAM>(active), m);
              },
              [&] {
                  for (LPARAM m : messages) {
                      const uint32_t w = uint32_t(m);
                      g_pFormviewParaEdit->RefreshValues(int(w));
                      g_pAllParaTabPane->m_pPages[w >> 24]->RefreshValues(int(w >> 16), int(w & 0xFFFF));
                  }
              },
              5),
          "views called directly", 1000);

    // RecordParamChange with 100 records kept: one dropped, one added.
    CConverterFile &folder = *folders[0];
    for (int k = 0; folder.GetModifyCount() < MODIFY_RECORD_LIMIT; ++k)
        folder.AddModify(MakeModifyRecord(QStringLiteral("2020-01-01 00:00:00"), 0, 0, uint16_t(k), 0));
    int change = 0;
    Print("RecordParamChange with 100 records kept",
          Measure(
              [&] {
                  active->StoreValue(0, 0, int16_t(10000 + change));
                  RecordParamChange(active, QStringLiteral("P00.00"), QString::number(change), QStringLiteral("old"),
                                    QStringLiteral("2021-01-01 00:00:%1").arg(change % 60));
                  ++change;
              },
              [&] {
                  folder.DelModify(0);
                  folder.AddModify(MakeModifyRecord(QStringLiteral("2022-01-01"), 0, 0, uint16_t(change++), 0));
              },
              11),
          "store's drop and add", 0);

    BenchWatchedView(active, peer);
    BenchCompareAndFind(active, peer);
    std::fflush(stdout);
    frame.SetHubProject(nullptr);
    for (auto &d : drives)
        d.reset();
    for (auto &f : folders)
        f->Close();
    return 0;
}
