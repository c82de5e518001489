/*
 * Gives the table tests their input files and runs the real loader over them. Files and the
 * language file are written into a temporary folder, then the loader works on its own thread while
 * the constructor waits for its callback. The folder must therefore outlive whatever reads from
 * it.
 */
#include "ModelTestSupport.h"

#include "LanguageText.h"
#include "TableReaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

CTempFolder::CTempFolder()
{
    static std::atomic<int> counter{0};
    m_Path = fs::temp_directory_path() / ("ddmodel_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(m_Path);
    fs::create_directories(m_Path);
}

CTempFolder::~CTempFolder()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_Path, ec);
}

std::string CTempFolder::Write(const std::string &relative, const std::string &text) const
{
    const fs::path p = m_Path / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

QString ExpectedCellMessage(int n, int row, int col)
{
    return QStringLiteral("E%1 r%2 c%3").arg(n).arg(row).arg(col);
}

QString ExpectedRowMessage(int n, int row)
{
    return QStringLiteral("E%1 r%2").arg(n).arg(row);
}

void UseTestLanguage(const CTempFolder &folder, const std::map<std::string, std::string> &extra)
{
    std::string ini = "[String]\n";
    for (int n = 1; n <= 40; ++n) {
        const std::string key = ReadExcelConfigureKey(n).toStdString();
        // Skipped here because extra is appended below, which keeps each key single.
        if (extra.count(key))
            continue;
        if (n == 1)
            ini += key + "=" + kNoDataText + "\n";
        else if (n == 12)
            ini += key + "=#GROUP\n";
        else if (n == 16)
            ini += key + "=#CONTROL\n";
        else if (n == 27)
            ini += key + "=E27 r%d\n";
        else
            ini += key + "=E" + std::to_string(n) + " r%d c%d\n";
    }
    ini += "IDS_CSheetReader_str1=cannot open\n";
    ini += "IDS_CSheetReader_str3=bad quote\n";
    for (const auto &[k, v] : extra)
        ini += k + "=" + v + "\n";
    g_LanguageFilePath = QString::fromStdString(folder.Write("Language/Test.ini", ini));
}

CLoadedFiles::CLoadedFiles(const std::vector<std::string> &paths)
{
    for (const auto &p : paths)
        reader.addLoadFilePath(p);
    reader.setCallBack(&CLoadedFiles::Callback, this);
    reader.startWork();
    std::unique_lock lk(m_Lock);
    // The flag covers a loader that finishes before the wait begins.
    const bool done = m_Done.wait_for(lk, std::chrono::seconds(60), [this] { return m_bDone; });
    EXPECT_TRUE(done) << "the loader did not finish";
}

CLoadedFiles::~CLoadedFiles()
{
    // Stops the loader while the lock and condition its callback uses still exist.
    reader.exitThread();
}

void CLoadedFiles::Callback(void *user, int event, int, int)
{
    auto *self = static_cast<CLoadedFiles *>(user);
    if (event != SHEET_EVENT_ALL_DONE)
        return;
    std::lock_guard lk(self->m_Lock);
    self->m_bDone = true;
    self->m_Done.notify_all();
}

CLoadedText::CLoadedText(const CTempFolder &folder, const std::string &name, const std::string &text)
    : path(folder.Write(name, text)), files({path})
{
}
