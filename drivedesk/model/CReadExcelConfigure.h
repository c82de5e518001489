// Loading the configuration tables at start-up: first the model list alone,
// then every per-model table while a splash shows the progress; the files
// that failed are listed and the user goes on without them or quits.
#pragma once

#include "CSheetReader.h"
#include "TableReaders.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

class CConfigLoadUi;
class CLoadSplash;

// The loader context, one per run (g_pReadExcelConfigure).
class CReadExcelConfigure {
public:
    CReadExcelConfigure() = default;
    ~CReadExcelConfigure() { reader.exitThread(); }
    CReadExcelConfigure(const CReadExcelConfigure &) = delete;
    CReadExcelConfigure &operator=(const CReadExcelConfigure &) = delete;

    std::atomic<bool> bDone{false};  // the first all-done event came
    CSheetReader reader;
    // Messages of the model-list rows that were dropped; written by the
    // loader's thread before bDone is set.
    QStringList droppedModelRows;

    // The splash while the per-model tables load, else null. The loader's
    // thread uses it only under the lock, so the splash is never deleted
    // while that thread is using it.
    void SetSplash(CLoadSplash *pSplash);
    template <typename Fn>
    void WithSplash(Fn fn)
    {
        std::lock_guard lk(m_SplashLock);
        fn(pSplash);
    }

    // The function-code markers of the run's language, looked up at the
    // first function-code file (loader's thread).
    const tagFunCodeMarkers &FunCodeMarkers()
    {
        if (!m_FunCodeMarkers)
            m_FunCodeMarkers = tagFunCodeMarkers::FromLanguage();
        return *m_FunCodeMarkers;
    }

private:
    std::mutex m_SplashLock;
    CLoadSplash *pSplash = nullptr;
    std::optional<tagFunCodeMarkers> m_FunCodeMarkers;
};

extern CReadExcelConfigure *g_pReadExcelConfigure;
// Progress steps announced while no splash exists yet.
extern std::atomic<int> g_nPendingLoadSteps;

// Loads every table from folder (ending with a separator) for the language
// code, with g_pReadExcelConfigure; 0: go on, -1: the program must end.
int LoadConfigTables(const QString &folder, const QString &language, CConfigLoadUi &ui);

// The loader's callback; user is the context.
void OnConfigLoadEvent(void *user, int event, int file, int value);
void HandleConfigLoadEvent(CReadExcelConfigure *pContext, int file, int value, int event);
// Turns one finished file into the model.
void ParseConfigFile(CReadExcelConfigure *pContext, int file);

// "EN_KQ900_FUNCODE_HV.db" in the listing of Database: a variant
// function-code table of a listed model in that language.
bool IsVariantFunCodeFile(const QString &language, const QString &path);
// "...\EN_KQ900_FUNCODE_HV.db" -> "KQ900", "FUNCODE", "HV";
// "MACHINE_LIST.db" -> "MACHINE", "LIST", "".
void SplitConfigFileName(const QString &path, QString &model, QString &kind, QString &variant);

// Texts of one row of the failure list: the 1-based row number, the file
// name, the message, and the model ("All" for the model list).
QStringList LoadResultRowTexts(int row, const tagLoadResult &result);
