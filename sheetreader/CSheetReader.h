// The table loader. Files are queued with addLoadFilePath and read, after
// startWork, on the loader's own thread, which reports by callback:
//   0x1001 more work announced (value: steps added to the progress total),
//   0x1002 one file finished (file: its queue index, value: steps done),
//   0x1003 every queued file finished.
// The callback runs on the loader's thread without the loader's lock held,
// so it may call every operation except clearAllDataBuffer (the matrix it
// is reading would go away) and the destructor.
#pragma once

#include "CStdStringArray.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

inline constexpr int SHEET_EVENT_WORK_ADDED = 0x1001;
inline constexpr int SHEET_EVENT_FILE_DONE = 0x1002;
inline constexpr int SHEET_EVENT_ALL_DONE = 0x1003;

// The verdict on one queued file. message is a language key when ok is
// false ("" for a file that loaded), or whatever setResultBuffer recorded.
struct tagLoadResult {
    std::string path;
    std::string message;
    bool ok = false;
};

using PFunCallback_Load = void (*)(void *user, int event, int file, int value);

class CSheetReader {
public:
    CSheetReader();
    ~CSheetReader();
    CSheetReader(const CSheetReader &) = delete;
    CSheetReader &operator=(const CSheetReader &) = delete;

    // Queues one file; it gets the next index (0, 1, 2, ...).
    bool addLoadFilePath(const std::string &path);
    void setCallBack(PFunCallback_Load callback, void *user);
    // Loads every file queued so far and not yet loaded, then reports
    // 0x1003 (also when there was nothing to load); starts the thread on
    // first use.
    bool startWork();
    // The file's verdict; a file not yet loaded, or an index outside the
    // queue, is not ok.
    tagLoadResult getResult(int file) const;
    // The file's matrix, or null when it failed or is not loaded. Stays
    // valid until clearAllDataBuffer.
    CStdStringArray *getDataBuffer(int file);
    // Records a verdict for every queued file with that path.
    void setResultBuffer(const std::string &path, bool ok, const std::string &message);
    // Drops every queued file and its data; a file being read is discarded.
    void clearAllDataBuffer();
    int getFileCount() const;
    // Ends the loader's thread (waits for it unless called on it).
    void exitThread();

private:
    struct tagFileEntry {
        std::string path;
        std::unique_ptr<CStdStringArray> data;
        tagLoadResult result;
        bool loaded = false;
    };

    void ThreadProc();
    void Notify(int event, int file, int value);
    static tagLoadResult LoadFile(const std::string &path, std::unique_ptr<CStdStringArray> &data);

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<std::unique_ptr<tagFileEntry>> m_Files;
    // Queue indexes by path: a model list of 100 models queues 600 files,
    // and each gets its verdict by path.
    std::unordered_map<std::string, std::vector<size_t>> m_ByPath;
    size_t m_nNext = 0;            // first file not yet loaded
    size_t m_nRequested = 0;       // files up to here are to be loaded
    size_t m_nAnnounced = 0;       // files up to here were announced by 0x1001
    unsigned m_nGeneration = 0;    // changes with clearAllDataBuffer
    bool m_bExit = false;
    bool m_bRunRequested = false;  // startWork called since the last pass began
    std::thread m_Thread;
    PFunCallback_Load m_pfnCallback = nullptr;
    void *m_pUser = nullptr;
};
