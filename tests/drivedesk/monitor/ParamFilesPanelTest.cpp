// The parameter export and import of the run-control panel as the operator
// meets them: buttons 1140 and 1142 of the panel in the real main frame, the
// file-type, file, download-selection, progress and result dialogs answered
// as they open, the simulated drives "Press" (KQ6600, serial) and "Mill"
// (KQ900, UDP at 127.0.0.171) on the other end. Parameter files are decoded
// from their bytes by the test's own reader; what reached a drive is read
// from its request log.
#include "RunPanelFixture.h"

#include "CDlgFileType.h"
#include "CDlgProgress.h"
#include "CDlgUpDownResult.h"
#include "CDownloadDlg.h"
#include "CFormviewParaEdit.h"
#include "CAllParaTabPane.h"
#include "ParamTestSupport.h"

#include "ConfigTables.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <cmath>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <sys/resource.h>

namespace {

using namespace runpanel;
using ptest::RecordBytes;

// Runs fn on every modal dialog of class T that opens while it lives, and
// counts them.
template <typename T>
class CModalWatch {
public:
    explicit CModalWatch(std::function<void(T *)> fn = [](T *d) { d->reject(); }) : m_Fn(std::move(fn))
    {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            // A dialog is taken once (the next one may lie at the same address).
            T *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || w->property("watched").toBool())
                return;
            w->setProperty("watched", true);
            ++m_nSeen;
            m_Fn(w);
        });
        m_Timer.start(10);
    }
    int Seen() const { return m_nSeen; }

private:
    std::function<void(T *)> m_Fn;
    QTimer m_Timer;
    int m_nSeen = 0;
};

class ParamFilesPanelTest : public RunPanelFixture {
protected:
    ParamFilesPanelTest() : RunPanelFixture("127.0.0.171", 6960) {}

    QString FilePath(const char *name) const { return files.filePath(QString::fromLatin1(name)); }

    // Runs fn once on the next modal dialog of class T that no other answer
    // or watch took. The wait ends with the test, so an answer never used
    // cannot take a dialog of the next one.
    template <typename T>
    void Answer(std::function<void(T *)> fn)
    {
        auto *timer = new QTimer(&m_Answers);
        QObject::connect(timer, &QTimer::timeout, [timer, fn = std::move(fn)] {
            T *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || w->property("watched").toBool())
                return;
            w->setProperty("watched", true);
            timer->stop();
            timer->deleteLater();
            fn(w);
        });
        timer->start(10);
    }

    // The answers of the dialogs an export or import opens, in order.
    void ChooseFileType(int button)
    {
        Answer<CDlgFileType>([button](CDlgFileType *d) {
            if (button)
                QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(d, button)), Qt::LeftButton);
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
    }
    void ChooseFile(const QString &path)
    {
        Answer<QFileDialog>([this, path](QFileDialog *d) {
            // A file that is there already is replaced only once confirmed.
            if (QFileInfo::exists(path) && d->acceptMode() == QFileDialog::AcceptSave)
                Answer<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
            AcceptFile(d, path);
        });
    }
    // Picks path in a file dialog and accepts it. selectFile leaves the name
    // field alone while that has the focus (then accept keeps the dialog
    // open), so the name is put there as well.
    static void AcceptFile(QFileDialog *d, const QString &path)
    {
        d->selectFile(path);
        if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        static_cast<QDialog *>(d)->accept();
    }
    // The export of the ticked drive: a parameter file (1222) or a report
    // (1223) to path.
    void Export(int button, const QString &path)
    {
        ChooseFileType(button);
        ChooseFile(path);
        Click(1140);
    }

    // The records of a parameter file as its bytes say.
    static std::vector<RecordBytes> ReadFile(const QString &path)
    {
        std::vector<RecordBytes> records;
        EXPECT_TRUE(ptest::ReadRecordFile(QFile::encodeName(path).toStdString(), &records)) << path.toStdString();
        return records;
    }
    static bool WriteFile(const QString &path, const std::vector<RecordBytes> &records)
    {
        return ptest::WriteRecordFile(QFile::encodeName(path).toStdString(), records);
    }
    static QByteArray FileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static RecordBytes CodeRecord(int g, int i, int mark, uint32_t value)
    {
        return {{}, {uint32_t(g) << 24 | uint32_t(i) << 16 | uint32_t(mark), value}};
    }

    static const tagFunCode &Code(const CMachine *m, int g, int i) { return m->m_pConfigTables->groups[g].codes[i]; }
    static int GroupCount(const CMachine *m, int g) { return m->m_pConfigTables->groups[g].count; }
    static bool Writable(const tagFunCode &c) { return c.nAccess < 2 && c.nDisplayType != 3; }
    // Every code of the drive's tables, in table order.
    static std::vector<std::pair<int, int>> Codes(const CMachine *m)
    {
        std::vector<std::pair<int, int>> codes;
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
            for (int i = 0; i < GroupCount(m, g); ++i)
                codes.push_back({g, i});
        return codes;
    }

    // The writes of parameters that reached the drive (no probe, no fence).
    std::vector<drivesim::Request> ParamWrites(const CMachine *m)
    {
        std::vector<drivesim::Request> out;
        for (const auto &r : Sim(m).Log())
            if ((r.function == 6 || r.function == 7 || r.function == 16) && r.reg != 0x3200 &&
                r.reg != uint32_t(kFenceRegister))
                out.push_back(r);
        return out;
    }

    // Exports the drive's parameter file on line and checks it against the
    // drive's image; then changes every code in the drive and imports the
    // file with all of it chosen. The writes are blocks of consecutive
    // codes over UDP and one per code over a serial line; afterwards the
    // drive holds the file's values again, read-only and hidden codes as
    // they were changed.
    void RoundTrip(CMachine *m, bool udp)
    {
        drivesim::SimDrive &sim = Sim(m);
        Tick({m});
        // The simulated drive gives a code whose value depends on the drive
        // type the word 100, which may lie outside the code's limits: such a
        // code gets its minimum, so that every value read may go back.
        for (const auto &[g, i] : Codes(m)) {
            const tagFunCode &c = Code(m, g, i);
            bool numeric = false;
            const double min = FieldText(c.szMin).toDouble(&numeric);
            if (FieldText(c.szDefault) == Lang("IDS_TYPE_MACHINE") && numeric)
                sim.Registers().Set(uint32_t(m->GetCodeAddress(g, i)), uint16_t(std::lround(min * std::abs(c.nScale))));
        }
        // The cache says otherwise: the file must come from the drive.
        for (const auto &[g, i] : Codes(m))
            m->m_Values[g][i] = int16_t(0x1234);
        const QString path = FilePath(udp ? "mill" : "press");
        Export(CDlgFileType::IDC_PARAMETER_FILE, path);
        ASSERT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
        // The default suffix.
        const QString file = path + QStringLiteral(".dat");
        const std::vector<RecordBytes> records = ReadFile(file);
        const auto codes = Codes(m);
        ASSERT_EQ(records.size(), codes.size() + 1);
        EXPECT_EQ(records[0].texts, std::vector<std::string>{m->GetModelName().toStdString() + "_"});
        EXPECT_TRUE(records[0].values.empty());
        std::map<uint32_t, uint16_t> chosen;    // register -> value of every marked code
        for (size_t k = 0; k < codes.size(); ++k) {
            const auto [g, i] = codes[k];
            const tagFunCode &c = Code(m, g, i);
            const RecordBytes &r = records[k + 1];
            ASSERT_TRUE(r.texts.empty() && r.values.size() == 2) << k;
            EXPECT_EQ(r.values[0] >> 16, uint32_t(g << 8 | i)) << g << "." << i;
            const uint32_t reg = uint32_t(m->GetCodeAddress(g, i));
            const bool masked = c.nDisplayType == 3;
            // The hidden group is not read, but written from the cache.
            const uint32_t value = masked                   ? 0u
                                   : g == m->GetHiddenGroup() ? 0x1234u
                                                              : uint32_t(sim.Registers().Get(reg));
            EXPECT_EQ(r.values[1], value) << g << "." << i;
            EXPECT_EQ(r.values[0] & 0xFFFF, Writable(c) ? 1u : 0u) << g << "." << i;
            if (Writable(c) && g != m->GetHiddenGroup())
                chosen[reg] = uint16_t(r.values[1]);
        }
        ASSERT_GT(chosen.size(), 20u);

        // Everything changes in the drive.
        std::map<uint32_t, uint16_t> changed;
        for (const auto &[g, i] : codes) {
            const uint32_t reg = uint32_t(m->GetCodeAddress(g, i));
            changed[reg] = uint16_t(sim.Registers().Get(reg) ^ 0x0101);
            sim.Registers().Set(reg, changed[reg]);
        }
        sim.ClearLog();
        size_t offered = 0;
        ChooseFile(file);
        Answer<CDownloadDlg>([&](CDownloadDlg *d) {
            for (const auto &[g, i] : codes)
                offered += g < FUNCODE_GROUP_COUNT && d->m_hChosen[g][i + 1] ? 1 : 0;
            QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(d, IDOK)), Qt::LeftButton);
        });
        CModalWatch<CDlgUpDownResult> results;
        Click(1142);
        EXPECT_EQ(offered, chosen.size());
        EXPECT_EQ(results.Seen(), 0);
        EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();

        std::map<uint32_t, uint16_t> written;
        int previousLast = -2;
        for (const drivesim::Request &w : ParamWrites(m)) {
            EXPECT_EQ(w.function, udp ? 7 : 6) << w.reg;
            EXPECT_TRUE(udp || w.count == 1) << w.reg;
            // A block is consecutive codes of one group, and no longer
            // block could have been written.
            const int first = m->FindCodeByAddress(int(w.reg));
            ASSERT_GE(first, 0) << w.reg;
            for (uint32_t k = 0; k < w.count; ++k) {
                EXPECT_EQ(m->FindCodeByAddress(int(w.reg + k)), first + int(k)) << w.reg;
                written[w.reg + k] = w.data[k];
            }
            EXPECT_TRUE(!udp || first != previousLast + 1) << "block at " << w.reg << " continues the one before";
            previousLast = first + int(w.count) - 1;
        }
        EXPECT_EQ(written, chosen);
        for (const auto &[g, i] : codes) {
            const uint32_t reg = uint32_t(m->GetCodeAddress(g, i));
            const auto at = chosen.find(reg);
            EXPECT_EQ(sim.Registers().Get(reg), at != chosen.end() ? at->second : changed[reg]) << g << "." << i;
        }
        // The file keeps its choice; the choice never holds the hidden group.
        const std::vector<RecordBytes> after = ReadFile(file);
        ASSERT_EQ(after.size(), records.size());
        for (size_t k = 1; k < after.size(); ++k) {
            std::vector<uint32_t> expected = records[k].values;
            if (int(expected[0] >> 24) == m->GetHiddenGroup())
                expected[0] &= ~0xFFu;
            EXPECT_EQ(after[k].values, expected) << k;
        }
    }

    QTemporaryDir files;
    QObject m_Answers;
};

// ---- round trips ----------------------------------------------------------------------

TEST_F(ParamFilesPanelTest, ExportAndImportRoundTripOverUdp)
{
    RoundTrip(mill, true);
}

TEST_F(ParamFilesPanelTest, ExportAndImportRoundTripOverASerialLine)
{
    RoundTrip(press, false);
}

// ---- imports refused --------------------------------------------------------------------

TEST_F(ParamFilesPanelTest, AFileOfAnotherDriveOrADriveThatRunsIsRefusedBeforeAnythingIsWritten)
{
    Tick({mill});
    const QString other = FilePath("other.dat"), empty = FilePath("empty.dat"), text = FilePath("text.dat"),
                  good = FilePath("good.dat");
    ASSERT_TRUE(WriteFile(other, {{{"KQ900_V1.10"}, {}}, CodeRecord(0, 3, 1, 5000)}));
    ASSERT_TRUE(WriteFile(empty, {}));
    ASSERT_TRUE(WriteFile(good, {{{"KQ900_"}, {}}, CodeRecord(0, 3, 1, 5000)}));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("P00.03,Maximum frequency,50.00\r\n");
    }
    const struct {
        const char *name;
        QString path;
        uint16_t runState;
        const char *key;
    } cases[] = {
        {"another variant", other, 3, "IDS_CViewControl_str7"},
        {"no record", empty, 3, "IDS_CViewControl_str6"},
        {"no parameter file", text, 3, "IDS_CViewControl_str5"},
        {"running", good, 1, "IDS_CViewControl_str4"},
    };
    Sim(mill).ClearLog();
    for (const auto &c : cases) {
        Sim(mill).Registers().Set(0x3000, c.runState);
        // On line too: off line, the run state is not checked and the file
        // choice opens.
        ASSERT_TRUE(WaitUntil([&] { return mill->m_StatusWords[0] == c.runState && mill->m_nLinkState == 0; }))
            << c.name;
        boxes.Clear();
        const QByteArray before = FileBytes(c.path);
        CModalWatch<CDownloadDlg> download;
        // A running drive gets no file choice; one that opened anyway is
        // cancelled, so the test fails instead of waiting for it.
        std::optional<CModalWatch<QFileDialog>> unasked;
        if (c.runState != 1)
            ChooseFile(c.path);
        else
            unasked.emplace();
        Click(1142);
        if (unasked) {
            EXPECT_EQ(unasked->Seen(), 0) << c.name;
        }
        ASSERT_EQ(boxes.Count(), 1u) << c.name;
        EXPECT_EQ(boxes.LastText(), Lang(c.key)) << c.name;
        EXPECT_EQ(download.Seen(), 0) << c.name;
        EXPECT_EQ(FileBytes(c.path), before) << c.name;
    }
    // Not ready (5) counts as stopped: the choice opens; its Cancel leaves the file.
    Sim(mill).Registers().Set(0x3000, 5);
    ASSERT_TRUE(WaitUntil([&] { return mill->m_StatusWords[0] == 5 && mill->m_nLinkState == 0; }));
    boxes.Clear();
    const QByteArray before = FileBytes(good);
    CModalWatch<CDownloadDlg> download;
    ChooseFile(good);
    Click(1142);
    EXPECT_EQ(download.Seen(), 1);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(FileBytes(good), before);
    EXPECT_TRUE(ParamWrites(mill).empty());
}

TEST_F(ParamFilesPanelTest, RefusedBlocksAndHandEditedRecordsAreListedAndNeverWritten)
{
    Tick({mill});
    drivesim::SimDrive &sim = Sim(mill);
    const auto reg = [&](int g, int i) { return uint32_t(mill->GetCodeAddress(g, i)); };
    ASSERT_EQ(Code(mill, 0, 13).nAccess, 2);
    // P00.07 runs from 0.1 to 3600.0 s; 4000.0 is beyond.
    const QString path = FilePath("edited.dat");
    ASSERT_TRUE(WriteFile(path, {{{"KQ900_"}, {}},
                                 CodeRecord(0, 3, 1, 6000),      // 60.00 Hz: written
                                 CodeRecord(0, 7, 1, 40000),     // beyond its limits
                                 CodeRecord(0, 13, 1, 7),        // read only
                                 CodeRecord(1, 40, 1, 7),        // no such code
                                 CodeRecord(2, 0, 1, 1),         // P02.00 and P02.01: one block,
                                 CodeRecord(2, 1, 1, 1)}));      // refused by the drive
    sim.Registers().SetWriteHook([&](uint32_t r, uint16_t) -> uint8_t { return r == reg(2, 1) ? 4 : 0; });
    sim.ClearLog();
    QStringList rows, reasons;
    ChooseFile(path);
    Answer<CDownloadDlg>([](CDownloadDlg *d) { d->OnOK(); });
    CModalWatch<CDlgUpDownResult> results([&](CDlgUpDownResult *d) {
        for (HTREEITEM h = d->m_Tree.GetRootItem(); h; h = d->m_Tree.GetNextSiblingItem(h)) {
            rows << d->m_Tree.GetItemString(h, 0);
            reasons << d->m_Tree.GetItemString(h, 2);
        }
        d->reject();
    });
    Click(1142);
    sim.Registers().SetWriteHook(nullptr);
    ASSERT_EQ(results.Seen(), 1);
    // The refused block, what the file asked for that the choice could not
    // give, then what the limits refused.
    EXPECT_EQ(rows, (QStringList{"P02.00", "P02.01", "P00.13", "P01.40", "P00.07"}));
    ASSERT_EQ(reasons.size(), 5);
    EXPECT_EQ(reasons[0], FormatText(Lang("IDS_CMachine_str32"), mill->GetCommErrorText(4)));
    EXPECT_EQ(reasons[2], FormatText(Lang("IDS_CViewControl_ImportReadOnly"), 0, 13));
    EXPECT_EQ(reasons[3], FormatText(Lang("IDS_CMachine_NoSuchCode"), 1, 40));
    EXPECT_EQ(reasons[4], FormatText(Lang("IDS_CViewControl_ImportLimits"), 0, 7, QStringLiteral("4000.0")));
    std::vector<uint32_t> writes;
    for (const auto &w : ParamWrites(mill))
        writes.push_back(w.reg);
    // The refused block goes once more only when the link retries it.
    EXPECT_EQ(writes.front(), reg(0, 3));
    for (uint32_t r : writes)
        EXPECT_TRUE(r == reg(0, 3) || r == reg(2, 0)) << r;
    EXPECT_EQ(sim.Registers().Get(reg(0, 3)), 6000);
    EXPECT_NE(sim.Registers().Get(reg(0, 7)), 40000);
    EXPECT_NE(sim.Registers().Get(reg(0, 13)), 7);
    EXPECT_TRUE(mill->GetTransferResults().empty());
}

// ---- exports that end early -------------------------------------------------------------

TEST_F(ParamFilesPanelTest, CancellingTheUploadWritesNoFileAndListsTheBlocksNotRead)
{
    Tick({mill});
    Sim(mill).AddFault({drivesim::FaultKind::Late, 200, -1, 3});
    CModalWatch<CDlgProgress> progress([](CDlgProgress *d) {
        // Once the first block is in.
        QTimer::singleShot(0, d, [d] {
            auto *poll = new QTimer(d);
            QObject::connect(poll, &QTimer::timeout, d, [d] {
                if (d->m_nDone >= 1)
                    QTest::keyClick(d, Qt::Key_Escape);
            });
            poll->start(10);
        });
    });
    int rows = 0;
    QString reason;
    CModalWatch<CDlgUpDownResult> results([&](CDlgUpDownResult *d) {
        rows = int(d->m_Tree.GetCount());
        reason = d->m_Tree.GetItemString(d->m_Tree.GetRootItem(), 2);
        d->reject();
    });
    CModalWatch<QFileDialog> fileDialog;
    ChooseFileType(CDlgFileType::IDC_PARAMETER_FILE);
    Click(1140);
    Sim(mill).ClearFaults();
    EXPECT_EQ(progress.Seen(), 1);
    EXPECT_EQ(results.Seen(), 1);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(reason, Lang("IDS_CMachine_str28"));
    EXPECT_EQ(fileDialog.Seen(), 0);
    EXPECT_TRUE(QDir(files.path()).isEmpty());
    EXPECT_EQ(panel->m_pProgress, nullptr);
    EXPECT_TRUE(mill->GetTransferResults().empty());
}

TEST_F(ParamFilesPanelTest, AnUploadWithAFailedBlockAsksBeforeWritingAndKeepsThoseCodesUnmarked)
{
    Tick({mill});
    const uint32_t refused = uint32_t(mill->GetCodeAddress(1, 0));
    Sim(mill).Registers().SetReadHook([refused](uint32_t r, uint16_t &) -> uint8_t { return r == refused ? 4 : 0; });
    QStringList rows;
    CModalWatch<CDlgUpDownResult> results([&](CDlgUpDownResult *d) {
        rows.clear();
        for (HTREEITEM h = d->m_Tree.GetRootItem(); h; h = d->m_Tree.GetNextSiblingItem(h))
            rows << d->m_Tree.GetItemString(h, 0);
        d->reject();
    });
    // No: nothing is written.
    boxes.QueueAnswer(IDNO);
    {
        CModalWatch<QFileDialog> noFile;
        ChooseFileType(CDlgFileType::IDC_PARAMETER_FILE);
        Click(1140);
        EXPECT_EQ(noFile.Seen(), 0);
    }
    EXPECT_EQ(results.Seen(), 1);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CViewControl_ExportIncomplete"));
    EXPECT_EQ(boxes.Boxes()[0].type & 0xF0F, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_TRUE(QDir(files.path()).isEmpty());
    // The block's codes, as far as the group reaches.
    QStringList group1;
    for (int i = 0; i < GroupCount(mill, 1); ++i)
        group1 << QString::asprintf("P01.%02d", i);
    EXPECT_EQ(rows.mid(0, group1.size()), group1);

    // Yes: the file, with the block's codes unmarked, and how many.
    boxes.Clear();
    boxes.QueueAnswer(IDYES);
    const QString path = FilePath("partial.dat");
    ChooseFileType(CDlgFileType::IDC_PARAMETER_FILE);
    Answer<QFileDialog>([path](QFileDialog *d) { AcceptFile(d, path); });
    Click(1140);
    Sim(mill).Registers().SetReadHook(nullptr);
    ASSERT_EQ(boxes.Count(), 2u);
    // Unread too: codes whose value the drive never reported (the hidden
    // group is not read).
    int unread = 0;
    for (const RecordBytes &r : ReadFile(path)) {
        if (r.values.size() != 2)
            continue;
        const int g = int(r.values[0] >> 24), i = int((r.values[0] >> 16) & 0xFF);
        const bool writable = Writable(Code(mill, g, i));
        const bool read = g != 1 && r.values[1] != 0xFFFF;
        unread += writable && !read ? 1 : 0;
        EXPECT_EQ(r.values[0] & 0xFF, writable && read ? 1u : 0u) << g << "." << i;
    }
    EXPECT_GE(unread, 5);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CViewControl_ExportUnread"), unread));
}

TEST_F(ParamFilesPanelTest, AnExportWhoseFileTypeDialogIsClosedDoesNothing)
{
    Tick({mill});
    CModalWatch<CDlgProgress> progress;
    CModalWatch<QFileDialog> fileDialog;
    ChooseFileType(0);
    Click(1140);
    EXPECT_EQ(progress.Seen(), 0);
    EXPECT_EQ(fileDialog.Seen(), 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

// ---- off line -----------------------------------------------------------------------------

// The value text of a code as the parameter views show it, from the tables.
QString ExpectedValueText(const tagFunCode &c, uint16_t v, bool password)
{
    if (c.nDisplayType == 3 || password)
        return QStringLiteral("****");
    if (c.nDisplayType == 0) {
        const int wanted = int16_t(v) < 0 ? 0 : int16_t(v);
        for (const tagFunCodeOption *o = c.pOptions; o; o = o->pNext)
            if (o->nValue == wanted)
                return FieldText(o->szText);
        return g_UnknownText;
    }
    if (v == 0xFFFF && FieldText(c.szDefault) == Lang("IDS_TYPE_MACHINE"))
        return QStringLiteral("****");
    if (c.nDisplayType == 2)
        return QString::asprintf("0x%04X", unsigned(v));
    const int scale = c.nScale < 0 ? -c.nScale : c.nScale;
    const double value = c.nScale < 0 ? double(int16_t(v)) : double(v);
    int decimals = 0;
    for (int s = scale; s >= 10; s /= 10)
        ++decimals;
    return QString::number(value / scale, 'f', decimals);
}

TEST_F(ParamFilesPanelTest, AReportOffLineHoldsTheHeadingAndEveryCodeFromTheCache)
{
    Tick({mill});
    mill->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState != 0; }));
    mill->m_Values[0][3] = 5000;
    mill->m_Values[0][7] = -1; // never read
    CModalWatch<CDlgProgress> progress;
    CModalWatch<CDlgUpDownResult> results;
    const QString path = FilePath("mill.csv");
    Export(CDlgFileType::IDC_REPORT, path);
    EXPECT_EQ(progress.Seen(), 0);
    EXPECT_EQ(results.Seen(), 0);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();

    QByteArray expected("\xEF\xBB\xBF");
    expected += Lang("IDS_CViewControl_str18").toUtf8() + "\r\n";
    const int password = mill->m_pMachineListItem->nPasswordCode;
    const auto field = [](QString text) {
        if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
            return text;
        return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    };
    for (const auto &[g, i] : Codes(mill)) {
        const tagFunCode &c = Code(mill, g, i);
        const QString value = ExpectedValueText(c, uint16_t(mill->m_Values[g][i].load()), password == (g << 8) + i);
        expected += QString::asprintf("P%02d.%02d,", g, i).toUtf8() + field(FieldText(c.szName)).toUtf8() + "," +
                    field(value).toUtf8() + "\r\n";
    }
    const QByteArray written = FileBytes(path);
    const QList<QByteArray> lines = written.split('\n'), expectedLines = expected.split('\n');
    for (qsizetype k = 0; k < std::min(lines.size(), expectedLines.size()); ++k)
        EXPECT_EQ(lines[k].toStdString(), expectedLines[k].toStdString()) << k;
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(written.contains("\r\nP00.03,Maximum frequency,50.00\r\n"));
    EXPECT_TRUE(written.contains("\r\nP00.07,Acceleration time 1,6553.5\r\n"));
}

TEST_F(ParamFilesPanelTest, AFailedWriteLeavesTheOldFileAsItWas)
{
    Tick({mill});
    mill->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState != 0; }));
    const QString dat = FilePath("kept.dat"), csv = FilePath("kept.csv");
    ASSERT_TRUE(WriteFile(dat, {{{"KQ900_"}, {}}, CodeRecord(0, 3, 1, 4000)}));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older report\r\n");
    }
    const QByteArray oldDat = FileBytes(dat), oldCsv = FileBytes(csv);
    // Files of this process cannot grow beyond 1000 bytes: a write fails
    // part way, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Export(CDlgFileType::IDC_PARAMETER_FILE, dat);
    Export(CDlgFileType::IDC_REPORT, csv);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, Lang("IDS_CMainFrame_str17"));
    EXPECT_EQ(boxes.Boxes()[1].text, Lang("IDS_CViewControl_str17"));
    EXPECT_EQ(FileBytes(dat), oldDat);
    EXPECT_EQ(FileBytes(csv), oldCsv);
    // Nothing of the attempts is left beside them.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"kept.csv", "kept.dat"}));
}

TEST_F(ParamFilesPanelTest, AnImportOffLineKeepsTheChoiceInTheFileAndShowsTheDrivesParameters)
{
    Tick({mill});
    mill->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState != 0; }));
    for (const auto &[g, i] : Codes(mill))
        mill->m_Values[g][i] = int16_t(i + 1);
    const QString path = FilePath("offline.dat");
    Export(CDlgFileType::IDC_PARAMETER_FILE, path);
    ASSERT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
    const std::vector<RecordBytes> before = ReadFile(path);
    Sim(mill).ClearLog();

    // Group 1 is taken out of the choice with the right list's menu.
    ChooseFile(path);
    Answer<CDownloadDlg>([](CDownloadDlg *d) {
        d->m_nMenuPos = 1 << 16;
        d->OnClearGroup();
        d->OnOK();
    });
    CModalWatch<CDlgProgress> progress;
    Click(1142);
    EXPECT_EQ(progress.Seen(), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CViewControl_ImportOffLine"));
    const std::vector<RecordBytes> after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 1; k < after.size(); ++k) {
        // Taken out: group 1, and the hidden group, which the choice never shows.
        const int g = int(after[k].values[0] >> 24);
        const bool out = g == 1 || g == mill->GetHiddenGroup();
        EXPECT_EQ(after[k].values[0] & 0xFF, out ? 0u : (before[k].values[0] & 0xFF)) << k;
        EXPECT_EQ(after[k].values[1], before[k].values[1]) << k;
    }
    EXPECT_TRUE(ParamWrites(mill).empty());
    // The drive's parameter tree is in front, built and expanded.
    EXPECT_EQ(frame->m_pActiveMachine, mill);
    ASSERT_NE(g_pAllParaTabPane, nullptr);
    EXPECT_EQ(g_pAllParaTabPane->currentIndex(), g_pAllParaTabPane->GetViewTab(0));
    EXPECT_EQ(frame->GetMdiArea()->activeSubWindow(), frame->m_pParaFrame);
    ASSERT_NE(g_pFormviewParaEdit, nullptr);
    EXPECT_EQ(g_pFormviewParaEdit->m_pMachine, mill);
    const HTREEITEM node = g_pFormviewParaEdit->CodeItem(1, -1);
    ASSERT_NE(node, HTREEITEM(0));
    EXPECT_TRUE(g_pFormviewParaEdit->m_wndTree.GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(ParamFilesPanelTest, AnImportWithNothingChosenSavesTheFileAndWritesNothing)
{
    Tick({mill});
    const QString path = FilePath("none.dat");
    ASSERT_TRUE(WriteFile(path, {{{"KQ900_"}, {}}, CodeRecord(0, 3, 1, 4000), CodeRecord(0, 5, 1, 0)}));
    Sim(mill).ClearLog();
    ChooseFile(path);
    Answer<CDownloadDlg>([](CDownloadDlg *d) {
        d->OnClearAll();
        d->OnOK();
    });
    CModalWatch<CDlgProgress> progress;
    CModalWatch<CDlgUpDownResult> results;
    Click(1142);
    EXPECT_EQ(progress.Seen(), 0);
    EXPECT_EQ(results.Seen(), 0);
    EXPECT_EQ(boxes.Count(), 0u);
    const std::vector<RecordBytes> after = ReadFile(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].values[0] & 0xFF, 0u);
    EXPECT_EQ(after[2].values[0] & 0xFF, 0u);
    EXPECT_TRUE(ParamWrites(mill).empty());
}

// ---- the progress ---------------------------------------------------------------------------

TEST_F(ParamFilesPanelTest, ProgressOfAnotherDriveOrOfAnEarlierTransferMovesNothing)
{
    Sim(mill).AddFault({drivesim::FaultKind::Late, 50, -1, 3});
    CModalWatch<CDlgProgress> progress([&](CDlgProgress *) {
        // Another drive's end and count, and a -1 that the running upload
        // did not post.
        PostMessage(g_hMainWnd, WM_DOWNLOAD_PROGRESS, WPARAM(press), LPARAM(-1));
        PostMessage(g_hMainWnd, WM_DOWNLOAD_PROGRESS, WPARAM(press), LPARAM(10000));
        PostMessage(g_hMainWnd, WM_DOWNLOAD_PROGRESS, WPARAM(mill), LPARAM(-1));
        PostMessage(g_hMainWnd, WM_DOWNLOAD_PROGRESS, WPARAM(mill), LPARAM(10000));
    });
    EXPECT_TRUE(panel->UploadAllParameters(mill));
    Sim(mill).ClearFaults();
    EXPECT_EQ(progress.Seen(), 1);
    const auto items = mill->GetTransferResults();
    ASSERT_FALSE(items.empty());
    for (const tagDownResult &r : items)
        EXPECT_TRUE(r.bOk && r.bAnswered) << r.nRegister;
}

} // namespace
