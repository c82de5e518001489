// Fixtures of the table tests: a temporary folder, a language file of
// known texts, and loading files through the real loader.
#pragma once

#include "CSheetReader.h"

#include <QString>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A temporary folder, removed with the object.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    const std::filesystem::path &Path() const { return m_Path; }
    // Writes a file below the folder (creating folders) and returns its path.
    std::string Write(const std::string &relative, const std::string &text) const;

private:
    std::filesystem::path m_Path;
};

// Texts of the reader messages in the test language file: "E<n> r%d c%d"
// (str27: "E27 r%d"), the markers "#GROUP" and "#CONTROL".
QString ExpectedCellMessage(int n, int row, int col);
QString ExpectedRowMessage(int n, int row);
inline constexpr const char *kNoDataText = "E1 no data";

// Points g_LanguageFilePath at a language file with the texts above (and
// extra key=value lines), written into folder.
void UseTestLanguage(const CTempFolder &folder, const std::map<std::string, std::string> &extra = {});

// Loads the files (path -> text, or a missing file for a null text) through a
// CSheetReader and waits until it reports all done.
class CLoadedFiles {
public:
    explicit CLoadedFiles(const std::vector<std::string> &paths);
    ~CLoadedFiles();
    CSheetReader reader;

private:
    static void Callback(void *user, int event, int file, int value);
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_bDone = false;
};

// Loads one CSV text as file 0 of a loader.
struct CLoadedText {
    CLoadedText(const CTempFolder &folder, const std::string &name, const std::string &text);
    std::string path;
    CLoadedFiles files;
    CSheetReader &reader() { return files.reader; }
    tagLoadResult result() { return files.reader.getResult(0); }
};
