/*
 * Reads queued table files one at a time on a worker thread and keeps a matrix and a verdict for
 * each. Callers append to the queue and startWork moves the mark up to which the thread may read;
 * the thread loads up to that mark and reports through Notify. One mutex guards the queue, the
 * marks and the flags, and is released while a file is read or a callback runs. A generation
 * number tells the thread that the queue was emptied meanwhile.
 */
#include "CSheetReader.h"

#include "CsvParser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

CSheetReader::CSheetReader() = default;

CSheetReader::~CSheetReader()
{
    exitThread();
    if (m_Thread.joinable())
        m_Thread.detach(); // destroyed from its own callback: the thread returns right after
}

bool CSheetReader::addLoadFilePath(const std::string &path)
{
    auto entry = std::make_unique<tagFileEntry>();
    entry->path = path;
    entry->result.path = path;
    entry->result.message = SHEET_MSG_NOT_LOADED;
    std::lock_guard lk(m_Lock);
    // The size before the push is the index the entry is about to get, so a path queued first and
    // third maps to 0 and 2.
    m_ByPath[path].push_back(m_Files.size());
    m_Files.push_back(std::move(entry));
    return true;
}

void CSheetReader::setCallBack(PFunCallback_Load callback, void *user)
{
    std::lock_guard lk(m_Lock);
    m_pfnCallback = callback;
    m_pUser = user;
}

bool CSheetReader::startWork()
{
    std::unique_lock lk(m_Lock);
    if (m_bExit || !m_Thread.joinable()) {
        if (m_Thread.joinable()) {
            if (m_Thread.get_id() == std::this_thread::get_id())
                return false; // exitThread was called on this very thread
            // The old thread needs the lock to see m_bExit and return, so joining it with the lock
            // held would never end.
            lk.unlock();
            m_Thread.join();
            lk.lock();
        }
        m_bExit = false;
        m_Thread = std::thread(&CSheetReader::ThreadProc, this);
    }
    // A pass already running picks up the raised mark; the flag set next stays up and gives one
    // more pass, with its own final event.
    m_nRequested = m_Files.size();
    m_bRunRequested = true;
    m_Wake.notify_all();
    return true;
}

tagLoadResult CSheetReader::getResult(int file) const
{
    std::lock_guard lk(m_Lock);
    if (file < 0 || file >= static_cast<int>(m_Files.size()))
        return tagLoadResult{std::string(), SHEET_MSG_NOT_LOADED, false};
    return m_Files[static_cast<size_t>(file)]->result;
}

CStdStringArray *CSheetReader::getDataBuffer(int file)
{
    std::lock_guard lk(m_Lock);
    if (file < 0 || file >= static_cast<int>(m_Files.size()))
        return nullptr;
    // Entries are held by pointer, so the matrix stays where it is when the queue grows.
    return m_Files[static_cast<size_t>(file)]->data.get();
}

void CSheetReader::setResultBuffer(const std::string &path, bool ok, const std::string &message)
{
    std::lock_guard lk(m_Lock);
    const auto it = m_ByPath.find(path);
    if (it == m_ByPath.end())
        return;
    // Only the verdict changes, not the matrix; one set before the file is loaded is replaced by
    // the loader's own.
    for (const size_t index : it->second) {
        tagLoadResult &result = m_Files[index]->result;
        result.ok = ok;
        result.message = message;
    }
}

void CSheetReader::clearAllDataBuffer()
{
    std::lock_guard lk(m_Lock);
    m_Files.clear();
    m_ByPath.clear();
    m_nNext = m_nRequested = m_nAnnounced = 0;
    m_bRunRequested = false;
    ++m_nGeneration;
}

int CSheetReader::getFileCount() const
{
    std::lock_guard lk(m_Lock);
    return static_cast<int>(m_Files.size());
}

void CSheetReader::exitThread()
{
    {
        std::lock_guard lk(m_Lock);
        m_bExit = true;
        m_Wake.notify_all();
    }
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id())
        m_Thread.join();
}

void CSheetReader::Notify(int event, int file, int value)
{
    // Copied under the lock and called without it, since the mutex is not recursive and the
    // callback may call back into the reader.
    PFunCallback_Load callback;
    void *user;
    {
        std::lock_guard lk(m_Lock);
        callback = m_pfnCallback;
        user = m_pUser;
    }
    if (callback)
        callback(user, event, file, value);
}

tagLoadResult CSheetReader::LoadFile(const std::string &path, std::unique_ptr<CStdStringArray> &data)
{
    tagLoadResult result{path, std::string(), false};
    std::error_code ec;
    // With the error code a failed lookup gives false instead of throwing; folders are turned away
    // here too.
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.message = SHEET_MSG_OPEN_FAILED;
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.message = SHEET_MSG_OPEN_FAILED;
        return result;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        result.message = SHEET_MSG_READ_FAILED;
        return result;
    }
    auto matrix = std::make_unique<CStdStringArray>();
    std::string key;
    if (!ParseCsvText(bytes, *matrix, key)) {
        result.message = key;
        return result;
    }
    data = std::move(matrix);
    result.ok = true;
    return result;
}

void CSheetReader::ThreadProc()
{
    std::unique_lock lk(m_Lock);
    for (;;) {
        m_Wake.wait(lk, [this] { return m_bExit || m_bRunRequested; });
        if (m_bExit)
            return;
        m_bRunRequested = false;
        while (!m_bExit && m_nNext < m_nRequested) {
            if (m_nAnnounced < m_nRequested) {
                // With 3 files announced and 2 more requested, this is 5 - 3 = 2.
                const int added = static_cast<int>(m_nRequested - std::max(m_nAnnounced, m_nNext));
                m_nAnnounced = m_nRequested;
                if (added <= 0)
                    continue;
                lk.unlock();
                Notify(SHEET_EVENT_WORK_ADDED, -1, added);
                lk.lock();
                // The queue may have changed during the callback, so the marks are checked again.
                continue;
            }
            const size_t index = m_nNext;
            const std::string path = m_Files[index]->path;
            const unsigned generation = m_nGeneration;
            lk.unlock();
            std::unique_ptr<CStdStringArray> data;
            tagLoadResult result = LoadFile(path, data);
            lk.lock();
            if (generation != m_nGeneration)
                continue; // the queue was cleared while the file was read
            // An unchanged generation means the index still names the same entry.
            tagFileEntry &entry = *m_Files[index];
            entry.data = std::move(data);
            entry.result = std::move(result);
            entry.loaded = true;
            ++m_nNext;
            lk.unlock();
            Notify(SHEET_EVENT_FILE_DONE, static_cast<int>(index), 1);
            lk.lock();
        }
        if (m_bExit)
            return;
        lk.unlock();
        Notify(SHEET_EVENT_ALL_DONE, 0, 0);
        lk.lock();
    }
}
