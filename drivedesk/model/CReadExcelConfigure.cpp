/*
 * Loads the configuration tables in two passes over one CSheetReader: the model list first, then
 * the files of the models it names. LoadConfigTables queues paths and starts the reader, which
 * reports through OnConfigLoadEvent; HandleConfigLoadEvent updates the splash and hands a finished
 * file to ParseConfigFile, which picks the table from the file name. The first pass must end
 * before the second is queued, since the list decides what is loaded. The loader events and the
 * waiting caller share bDone, the splash pointer and the configurations' bValid marks.
 */
#include "CReadExcelConfigure.h"

#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CPageChunks.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "TableReaders.h"
#include "TextFormat.h"

#include <QDir>
#include <QFileInfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

CReadExcelConfigure *g_pReadExcelConfigure = nullptr;
// Steps announced while no splash is set wait here; a later event that finds a splash adds them to
// its total.
std::atomic<int> g_nPendingLoadSteps{0};

namespace {

const QString kModelListName = QStringLiteral("MACHINE_LIST.db");
// The part between "_" and ".db" must match a kind tested in ParseConfigFile; an unmatched kind
// fills no table and leaves bValid as it was.
const char *const kBaseSuffixes[] = {"_FUNCODE.db", "_ETHSIGNAL.db", "_COMSIGNAL.db", "_ALARM.db", "_STATUS.db"};

QString NameOfPath(const QString &path)
{
    QString p = path;
    // One separator is enough to search for after this, so "a/b\c.db" gives "c.db". A path without
    // a separator is returned whole.
    p.replace(u'/', u'\\');
    const qsizetype slash = p.lastIndexOf(u'\\');
    return slash >= 0 ? p.mid(slash + 1) : p;
}

void SleepPoll()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The loaded text of the files is freed in among the tables built from it,
// and the tables of failed configurations after them: hand their pages back
// to the system, so that the program's size after start-up is what the
// tables hold.
void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    CPageChunks::Trim();
}

// A fresh cleared table in the slot, replacing (and freeing) one already there.
template <typename T>
T *ReplaceTable(T *&slot)
{
    delete slot;
    slot = new T{};
    return slot;
}

} // namespace

void CReadExcelConfigure::SetSplash(CLoadSplash *splash)
{
    // LoadConfigTables sets null here before it deletes the splash, so the event handlers have to
    // accept a null pointer.
    std::lock_guard lk(m_SplashLock);
    pSplash = splash;
}

// Takes a name apart by its first underscores after the language code: "EN_ABC_FUNCODE_X1.db"
// gives model "ABC", kind "FUNCODE" and variant "X1". Without the last part the variant stays
// empty, which marks a base table. A model name therefore cannot hold an underscore, while a
// variant can. The model list has no language code and is answered before the cut.
void SplitConfigFileName(const QString &path, QString &model, QString &kind, QString &variant)
{
    const QString name = NameOfPath(path);
    model.clear();
    kind.clear();
    variant.clear();
    if (name == kModelListName) {
        model = QStringLiteral("MACHINE");
        kind = QStringLiteral("LIST");
        return;
    }
    const QString rest = name.mid(3); // the language code and its "_"
    const qsizetype u = rest.indexOf(u'_');
    if (u < 0) {
        model = rest;
        return;
    }
    model = rest.left(u);
    QString tail = rest.mid(u + 1);
    tail.chop(3); // the extension
    const qsizetype u2 = tail.indexOf(u'_');
    if (u2 >= 0) {
        kind = tail.left(u2);
        variant = tail.mid(u2 + 1);
    } else {
        kind = tail;
    }
}

// Accepts language, model, FUNCODE and a non-empty variant. For "EN_ABC_FUNCODE_X1.db" the
// underscores lie at 2, 6 and 14, leaving "ABC", "FUNCODE" and "X1". A base file such as
// "EN_ABC_FUNCODE.db" has no third underscore and is refused, so the folder scan does not queue it
// a second time.
bool IsVariantFunCodeFile(const QString &language, const QString &path)
{
    QString p = path;
    p.replace(u'/', u'\\');
    const qsizetype slash = p.lastIndexOf(u'\\');
    if (slash < 0)
        return false;
    QString name = p.mid(slash + 1);
    if (name.size() < 5)
        return false;
    name.chop(3);
    if (name.left(2) != language)
        return false;
    const qsizetype u1 = name.indexOf(u'_');
    if (u1 < 0)
        return false;
    const qsizetype u2 = name.indexOf(u'_', u1 + 1);
    if (u2 < 0)
        return false;
    // The model must be in the loaded model list, so this test gives useful answers after the
    // first pass.
    if (!FindMachineListItem(name.mid(u1 + 1, u2 - u1 - 1)))
        return false;
    const qsizetype u3 = name.indexOf(u'_', u2 + 1);
    if (u3 < 0)
        return false;
    if (name.mid(u2 + 1, u3 - u2 - 1) != u"FUNCODE")
        return false;
    return !name.mid(u3 + 1).isEmpty();
}

// The cells of one result row: number, file name, message and model. The model list shows "All",
// and a name without a second underscore leaves the model empty.
QStringList LoadResultRowTexts(int row, const tagLoadResult &result)
{
    const QString name = NameOfPath(QString::fromStdString(result.path));
    QString model;
    if (name == kModelListName) {
        model = QStringLiteral("All");
    } else {
        const QString rest = name.mid(3);
        const qsizetype u = rest.indexOf(u'_');
        if (u >= 0)
            model = rest.left(u);
    }
    return {QString::number(row), name, QString::fromStdString(result.message), model};
}

void ParseConfigFile(CReadExcelConfigure *ctx, int file)
{
    CSheetReader &reader = ctx->reader;
    const tagLoadResult result = reader.getResult(file);
    // The loader's message is a language key; the list shows its text.
    const QString message = result.message.empty() ? QString() : GetLangText(QString::fromStdString(result.message));
    reader.setResultBuffer(result.path, result.ok, message.toStdString());

    QString model, kind, variant;
    const QString path = QString::fromStdString(result.path);
    SplitConfigFileName(path, model, kind, variant);
    if (NameOfPath(path) == kModelListName) {
        ReadMachineList(reader, file, &ctx->droppedModelRows);
        return;
    }
    // A variant gets its entry while the base model is still valid. If the base has failed
    // already, no entry is added here, and the file is passed over below when none is found.
    if (!variant.isEmpty()) {
        tagMachineTables *base = FindMachineConfig(model, QString());
        if (base && base->bValid) {
            if (tagMachineTables *t = GetOrAddMachineConfig(model, variant))
                t->bValid = 1;
        }
    }
    tagMachineTables *t = FindMachineConfig(model, variant);
    if (!t)
        return;
    // One unreadable file invalidates the whole configuration, even when its other tables were
    // read; LoadConfigTables removes it at the end.
    if (!result.ok) {
        t->bValid = 0;
        return;
    }
    int rc = 0;
    if (kind == u"COMSIGNAL") {
        rc = ReadSignalTable(reader, file, ReplaceTable(t->pComSignal));
    } else if (kind == u"ETHSIGNAL") {
        rc = ReadSignalTable(reader, file, ReplaceTable(t->pEthSignal));
    } else if (kind == u"ALARM") {
        rc = ReadAlarmTable(reader, file, ReplaceTable(t->pAlarm));
    } else if (kind == u"STATUS") {
        rc = ReadStatusTable(reader, file, ReplaceTable(t->pStatus));
    } else if (kind == u"FUNCODE") {
        rc = ReadFunCodeTable(reader, file, t, ctx->FunCodeMarkers());
        if (rc == 0 && !variant.isEmpty()) {
            // A variant has its own function codes but borrows the base model's other four tables
            // as plain pointers, so both entries then refer to the same objects. The pointers are
            // copied as they stand now: a base table replaced later would not reach the variant.
            // LoadConfigTables queues the base files ahead of the variants.
            tagMachineTables *base = FindMachineConfig(model, QString());
            if (base && base->bValid && t->bValid) {
                t->pEthSignal = base->pEthSignal;
                t->pComSignal = base->pComSignal;
                t->pStatus = base->pStatus;
                t->pAlarm = base->pAlarm;
            }
        }
    }
    if (rc < 0)
        t->bValid = 0;
}

void HandleConfigLoadEvent(CReadExcelConfigure *ctx, int file, int value, int event)
{
    ctx->WithSplash([](CLoadSplash *splash) {
        // exchange(0) takes the waiting steps and clears them in one go, so steps added by another
        // thread are neither lost nor counted twice.
        if (splash && g_nPendingLoadSteps > 0)
            splash->AddTotal(g_nPendingLoadSteps.exchange(0));
    });
    switch (event) {
    case SHEET_EVENT_WORK_ADDED:
        ctx->WithSplash([value](CLoadSplash *splash) {
            if (splash)
                splash->AddTotal(value);
            else
                g_nPendingLoadSteps += value;
        });
        break;
    case SHEET_EVENT_FILE_DONE:
        // A negative index has nothing to parse, but its progress still counts below.
        if (file >= 0) {
            ParseConfigFile(ctx, file);
            // Its cells are in the tables now: their memory serves the next file.
            if (CStdStringArray *cells = ctx->reader.getDataBuffer(file))
                cells->clear();
        }
        ctx->WithSplash([value](CLoadSplash *splash) {
            if (splash)
                splash->StepProgress(value);
        });
        break;
    // The two passes wait differently: the first polls bDone, having set no splash, and the second
    // sits in RunModal until the close is requested.
    case SHEET_EVENT_ALL_DONE:
        ctx->WithSplash([](CLoadSplash *splash) {
            if (splash)
                splash->RequestClose();
        });
        ctx->bDone = true;
        break;
    default:
        break;
    }
}

// The reader's plain callback; user is the context given to setCallBack. The arguments change
// order on the way, from event, file, value to file, value, event.
void OnConfigLoadEvent(void *user, int event, int file, int value)
{
    if (!user)
        return;
    HandleConfigLoadEvent(static_cast<CReadExcelConfigure *>(user), file, value, event);
}

// Returns 0 when the tables are ready, and -1 without a context, without the folder, when the
// model list fails or when the user declines to go on after failed files. The returns after
// startWork call exitThread first.
int LoadConfigTables(const QString &folder, const QString &language, CConfigLoadUi &ui)
{
    CReadExcelConfigure *ctx = g_pReadExcelConfigure;
    if (!ctx)
        return -1;
    CSheetReader &reader = ctx->reader;
    const QString database = folder + QStringLiteral("Database/");
    // Without the folder every table would fail by its name alone.
    if (!QFileInfo(database).isDir()) {
        ui.ShowModelListError(FormatText(GetLangText(QStringLiteral("IDS_CReadExcelConfigure_str34")),
                                         QDir::toNativeSeparators(QDir::cleanPath(database))));
        return -1;
    }

    // Phase 1: the model list alone, the user-interface thread waiting.
    ctx->bDone = false;
    ctx->droppedModelRows.clear();
    reader.addLoadFilePath((database + kModelListName).toStdString());
    reader.setCallBack(&OnConfigLoadEvent, ctx);
    reader.startWork();
    while (!ctx->bDone)
        SleepPoll();
    // The model list is the one file queued in this pass, hence index 0.
    const tagLoadResult list = reader.getResult(0);
    if (!list.ok) {
        ui.ShowModelListError(QLatin1Char('"') + NameOfPath(QString::fromStdString(list.path)) + QLatin1Char('"')
                              + QString::fromStdString(list.message));
        reader.exitThread();
        return -1;
    }
    // Rows the drive objects cannot use were dropped: say which, and go on
    // with the other models.
    if (!ctx->droppedModelRows.isEmpty()) {
        const QString quoted = QLatin1Char('"') + NameOfPath(QString::fromStdString(list.path)) + QLatin1Char('"');
        QStringList lines;
        for (const QString &message : ctx->droppedModelRows)
            lines << quoted + message;
        ui.ShowModelListError(lines.join(QLatin1Char('\n')));
    }
    reader.clearAllDataBuffer();
    // The count must reach zero before new paths are queued; a leftover model list would appear
    // among the results of the second pass.
    while (reader.getFileCount() != 0)
        SleepPoll();

    // Phase 2: the base tables of every model of this language, then the variants.
    const QString prefix = database + language + QLatin1Char('_');
    for (tagMachineListItem *item : g_pMachineListItems) {
        // Entries in the skip list end with a comma, so language "EN" is looked up as "EN,".
        if (!item || item->strSkipLanguages.contains(language + QLatin1Char(',')))
            continue;
        for (const char *suffix : kBaseSuffixes)
            reader.addLoadFilePath((prefix + item->strModel + QLatin1String(suffix)).toStdString());
        // The mark is set before startWork, so that a failing file can clear it afterwards;
        // setting it later could revive a failed model.
        if (tagMachineTables *t = GetOrAddMachineConfig(item->strModel, QString()))
            t->bValid = 1;
    }
    const QStringList names = QDir(database).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = database + name;
        if (IsVariantFunCodeFile(language, path))
            reader.addLoadFilePath(path.toStdString());
    }

    CLoadSplash *splash = ui.CreateSplash();
    if (!splash)
        splash = new CWaitOnlySplash;
    // The splash must be in place before the reader starts, otherwise the closing request could
    // find none and RunModal would not be told to end.
    ctx->SetSplash(splash);
    reader.startWork();
    splash->RunModal();
    ctx->SetSplash(nullptr);
    delete splash;

    // The failures are copied out before the buffers are cleared, because clearing also empties
    // the reader's file list.
    std::vector<tagLoadResult> failed;
    const int files = reader.getFileCount();
    for (int i = 0; i < files; ++i) {
        tagLoadResult r = reader.getResult(i);
        if (!r.ok)
            failed.push_back(std::move(r));
    }
    // Every file is parsed: the loaded text of the files is of no more use,
    // and the context lives until the program ends.
    reader.clearAllDataBuffer();
    if (!failed.empty() && !ui.AskContinue(failed)) {
        reader.exitThread();
        return -1;
    }
    // Drops what a failed file invalidated: if one of a model's five base files fails, its whole
    // entry goes. erase returns the next position, so the loop advances by itself when an entry is
    // kept.
    for (auto it = g_MachineConfigList.begin(); it != g_MachineConfigList.end();) {
        if ((*it)->pTables && (*it)->pTables->bValid) {
            ++it;
            continue;
        }
        FreeMachineConfig(*it);
        it = g_MachineConfigList.erase(it);
    }
    reader.exitThread();
    ReleaseFreedMemory();
    return 0;
}
