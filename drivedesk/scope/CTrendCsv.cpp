// CTrend: the CSV export of a ring range, channel by channel in list
// order, in UTF-8 with a byte-order mark and LF line ends. Values use the
// chart's conversion; a position without a sample leaves its field empty.
// The file is written under a temporary name and renamed, so a failed
// export leaves nothing behind.
#include "CTrend.h"

#include "COsciChunkWriter.h"
#include "COsciReplaceFile.h"
#include "OsciValue.h"

#include "LanguageText.h"

#include <cstring>
#include <vector>

namespace {

constexpr int VALUES_PER_LINE = 256;

// The texts of one channel's values, each made once: a capture's samples
// are 16-bit words, so a million of them hold at most 98,304 values.
class CValueTexts {
public:
    void Begin(const tagOsciValueFormat &format)
    {
        m_Format = format;
        m_Length.assign(size_t(SPAN), UNKNOWN);
        if (m_Text.size() != size_t(SPAN) * TEXT_ROOM)
            m_Text.resize(size_t(SPAN) * TEXT_ROOM);
    }
    // Appends the text of v at p; the position after it.
    char *Put(int32_t v, char *p)
    {
        if (m_Format.mode == tagOsciValueFormat::INTEGER || v < LOWEST || v >= LOWEST + SPAN)
            return p + OsciFormatValue(m_Format, v, p, OSCI_VALUE_CHARS);
        const size_t i = size_t(v - LOWEST);
        uint8_t n = m_Length[i];
        char *text = &m_Text[i * TEXT_ROOM];
        if (n == UNKNOWN) {
            char buffer[OSCI_VALUE_CHARS];
            const int length = OsciFormatValue(m_Format, v, buffer, int(sizeof buffer));
            if (length > TEXT_ROOM)
                return std::copy(buffer, buffer + length, p);
            std::copy(buffer, buffer + length, text);
            n = m_Length[i] = uint8_t(length);
        }
        // A whole slot at once is quicker than a copy of n bytes; the room
        // for one more value covers it.
        std::memcpy(p, text, TEXT_ROOM);
        return p + n;
    }

private:
    static constexpr int32_t LOWEST = -32768;
    static constexpr int32_t SPAN = 65536 + 32768;
    static constexpr int TEXT_ROOM = 24;
    static constexpr uint8_t UNKNOWN = 0xFF;
    tagOsciValueFormat m_Format;
    std::vector<uint8_t> m_Length;
    std::vector<char> m_Text;
};

// Room for a line of values, each at most OSCI_VALUE_CHARS and its comma.
constexpr size_t LINE_ROOM = size_t(VALUES_PER_LINE) * (OSCI_VALUE_CHARS + 1) + 1;

void AppendBytes(COsciChunkWriter &writer, const QByteArray &bytes)
{
    writer.Append(bytes.constData(), size_t(bytes.size()));
}

} // namespace

int CTrend::ExportCsv(const QString &path, int mode, int first, int last, int flag)
{
    int fill = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nChannels = g_OsciChannelCount;
        fill = m_nFillCount;
    }
    if (mode != 1 || flag != 0)
        return -1;
    const int64_t count = fill == 0 ? 0 : COsciAutoSaver::RangeLength(first, last);
    const int start = first < 0 ? OSCI_RING_LENGTH - 1 : first % OSCI_RING_LENGTH;
    COsciReplaceFile out(path);
    if (!out.Open())
        return -1;
    const bool fromFile = g_bOsciFromFile != 0;
    const QString title = GetLangText(QStringLiteral("IDS_CTrend_str5"));
    COsciChunkWriter writer(out);
    AppendBytes(writer, QByteArray("\xEF\xBB\xBF"));
    CValueTexts texts;
    for (int r : RecordsInListOrder()) {
        const tagOsciChannel &c = g_OsciChannel[r];
        AppendBytes(writer, (title + QString::number(c.nSignalIndex) + FieldText(c.szName)).toUtf8() + '\n');
        texts.Begin(OsciValueFormatOf(c, fromFile));
        // Signed only where the scale says the samples are.
        const bool isSigned = c.nScale < 0;
        const OsciSample *ring = g_OsciSample[r];
        int at = start;
        int64_t k = 0;
        do {
            const int64_t n = std::min<int64_t>(count - k, VALUES_PER_LINE);
            char *p = writer.Room(LINE_ROOM);
            for (int64_t j = 0; j < n; ++j) {
                if (j)
                    *p++ = ',';
                const int32_t s = ring[at].load(std::memory_order_relaxed);
                if (++at == OSCI_RING_LENGTH)
                    at = 0;
                if (s != OSCI_EMPTY_SAMPLE)
                    p = texts.Put(isSigned ? int32_t(int16_t(s)) : s, p);
            }
            *p++ = '\n';
            writer.Used(p);
            k += n;
        } while (k < count);
    }
    if (!writer.Finish())
        return -1;
    return out.Commit() ? 0 : -1;
}
