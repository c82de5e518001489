#include "UndoRecord.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileSystem.h"

namespace projfs {

namespace {
constexpr char UNDO_MAGIC[8] = {'V', 'K', 'U', 'N', 'D', 'O', '0', '1'};
// The largest record: what one write can overwrite of a 2 GiB payload.
constexpr uint64_t MAX_UNDO_BYTES = 0x80000000ULL + 64;
// magic, total length (8), checksum (8)
constexpr size_t HEAD_SIZE = sizeof UNDO_MAGIC + 16;

void Put(std::string &out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

class CReader {
public:
    explicit CReader(const std::string &bytes, size_t pos) : m_Bytes(bytes), m_nPos(pos) {}
    bool Get(uint64_t &v, int bytes)
    {
        if (m_Bytes.size() - m_nPos < size_t(bytes))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(static_cast<unsigned char>(m_Bytes[m_nPos + size_t(i)])) << (8 * i);
        m_nPos += size_t(bytes);
        return true;
    }
    bool Get(std::string &s, uint64_t length)
    {
        if (m_Bytes.size() - m_nPos < length)
            return false;
        s.assign(m_Bytes, m_nPos, size_t(length));
        m_nPos += size_t(length);
        return true;
    }
    bool AtEnd() const { return m_nPos == m_Bytes.size(); }

private:
    const std::string &m_Bytes;
    size_t m_nPos;
};

uint64_t Checksum(const char *data, size_t length)
{
    uint64_t h = 0xcbf29ce484222325ULL; // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// A name below the work folder that the store makes: one or two plain
// components ("config.db", "12/state_20.db"). A record naming anything else
// is not ours and is never applied.
bool IsPlainWorkName(const std::string &name)
{
    size_t slash = name.find('/');
    if (slash != std::string::npos && name.find('/', slash + 1) != std::string::npos)
        return false;
    auto plain = [](std::string_view part) {
        return !part.empty() && part != "." && part != ".." && part.find('\0') == part.npos;
    };
    std::string_view n = name;
    if (slash == std::string::npos)
        return plain(n);
    return plain(n.substr(0, slash)) && plain(n.substr(slash + 1));
}
} // namespace

std::string EncodeUndo(const tagUndoRecord &record)
{
    std::string body;
    Put(body, record.strName.size(), 2);
    body += record.strName;
    Put(body, uint64_t(record.nOldSize), 8);
    Put(body, uint64_t(record.nPosition), 8);
    Put(body, record.bytes.size(), 8);
    body += record.bytes;
    std::string out(UNDO_MAGIC, sizeof UNDO_MAGIC);
    Put(out, HEAD_SIZE + body.size(), 8);
    Put(out, Checksum(body.data(), body.size()), 8);
    return out + body;
}

bool DecodeUndo(const std::string &bytes, tagUndoRecord &record)
{
    if (bytes.size() < HEAD_SIZE || std::memcmp(bytes.data(), UNDO_MAGIC, sizeof UNDO_MAGIC) != 0)
        return false;
    CReader head(bytes, sizeof UNDO_MAGIC);
    uint64_t total = 0, sum = 0;
    head.Get(total, 8);
    head.Get(sum, 8);
    if (total != bytes.size() || sum != Checksum(bytes.data() + HEAD_SIZE, bytes.size() - HEAD_SIZE))
        return false;
    CReader r(bytes, HEAD_SIZE);
    uint64_t nameLength = 0, oldSize = 0, position = 0, count = 0;
    tagUndoRecord out;
    if (!r.Get(nameLength, 2) || !r.Get(out.strName, nameLength) || !r.Get(oldSize, 8) ||
        !r.Get(position, 8) || !r.Get(count, 8) || count > MAX_UNDO_BYTES || !r.Get(out.bytes, count) ||
        !r.AtEnd())
        return false;
    // The saved bytes lie inside the old file, after its head magic.
    if (oldSize > MAX_UNDO_BYTES * 2 || position < 16 || position > oldSize || count > oldSize - position)
        return false;
    if (!IsPlainWorkName(out.strName))
        return false;
    out.nOldSize = (long long)oldSize;
    out.nPosition = (long long)position;
    record = std::move(out);
    return true;
}

Fd WriteKeptUndo(const tagWorkName &name, const tagUndoRecord &record, long long keptSize, long long &size)
{
    const std::string path = UndoPathOf(name);
    const std::string bytes = EncodeUndo(record);
    // A record of another size starts its file afresh: a record decodes only
    // when it fills its file.
    const int cut = (long long)bytes.size() == keptSize ? 0 : O_TRUNC;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | cut | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid())
        Throw("create", path);
    try {
        WriteAt(fd.get(), path, bytes.data(), bytes.size(), 0);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    size = (long long)bytes.size();
    return fd;
}

void SpoilUndo(int fd, const tagWorkName &name)
{
    // One byte of the magic: a write of one byte is whole or none, so a
    // spoiling that fails leaves the record whole for the undo.
    WriteAt(fd, UndoPathOf(name), "", 1, 0);
}

void RemoveUndo(const tagWorkName &name)
{
    const std::string path = UndoPathOf(name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Throw("remove", path);
}

void RestoreFrom(int fd, const std::string &path, const tagUndoRecord &record)
{
    // The old bytes first, then the cut: the cut frees what a full disk
    // took, and the old bytes lie in space the old file already held.
    WriteAt(fd, path, record.bytes.data(), record.bytes.size(), record.nPosition);
    Truncate(fd, path, record.nOldSize);
    SyncData(fd, path);
}

namespace {
// The file a record names, opened relative to its work folder without
// following a link at any level: -1 when it is not a plain file there
// (errno ENOENT when it is simply missing).
int OpenTarget(int work, const std::string &name)
{
    const size_t slash = name.find('/');
    Fd sub;
    int parent = work;
    std::string file = name;
    if (slash != std::string::npos) {
        sub = Fd(::openat(work, name.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid())
            return -1;
        parent = sub.get();
        file = name.substr(slash + 1);
    }
    // Not blocking: a pipe planted under the name must not stop the open
    // (the flag does nothing to a plain file).
    const int fd = ::openat(parent, file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A record's target that cannot be reached now (the folder not readable,
// descriptors or memory short) keeps the record for the next open; one that
// is a link, not a plain file or missing voids it.
bool IsVoidTarget(int error)
{
    return error == ENOENT || error == ELOOP || error == ENOTDIR || error == EINVAL || error == EISDIR ||
           error == ENXIO;
}
} // namespace

void ApplyUndo(const std::string &workFolder, const std::string &recordName)
{
    const std::string recordPath = workFolder + "/" + recordName;
    Fd work(::open(workFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!work.valid())
        return;
    std::vector<char> raw;
    {
        Fd fd(::openat(work.get(), recordName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid())
            return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > MAX_UNDO_BYTES * 2)
            return;
        raw.resize(size_t(st.st_size));
        ReadAt(fd.get(), recordPath, raw.data(), raw.size(), 0);
    }
    tagUndoRecord record;
    if (DecodeUndo(std::string(raw.begin(), raw.end()), record) &&
        UndoPathOf({workFolder, record.strName}) == recordPath) {
        const std::string target = workFolder + "/" + record.strName;
        Fd fd(OpenTarget(work.get(), record.strName));
        if (fd.valid())
            RestoreFrom(fd.get(), target, record);
        else if (!IsVoidTarget(errno))
            Throw("open", target);
    }
    if (::unlinkat(work.get(), recordName.c_str(), 0) != 0 && errno != ENOENT)
        Throw("remove", recordPath);
}

} // namespace projfs
