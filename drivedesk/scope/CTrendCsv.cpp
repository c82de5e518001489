// CTrend: the CSV export of a ring range, channel by channel in list
// order, in UTF-8 with a byte-order mark and LF line ends. Values use the
// chart's conversion; a position without a sample leaves its field empty.
// The file is written under a temporary name and renamed, so a failed
// export leaves nothing behind.
#include "CTrend.h"

#include "OsciValue.h"

#include "LanguageText.h"

#include <QSaveFile>


namespace {

constexpr int VALUES_PER_LINE = 256;


void AppendSample(QByteArray &text, const tagOsciChannel &c, int32_t s, bool fromFile)
{
    if (s == OSCI_EMPTY_SAMPLE)
        return;
    // Signed only where the scale says the samples are.
    const int32_t v = c.nScale < 0 ? int32_t(int16_t(s)) : s;
    char buffer[OSCI_VALUE_CHARS];
    text.append(buffer, OsciValueChars(c, v, fromFile, buffer, int(sizeof buffer)));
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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    const bool fromFile = g_bOsciFromFile != 0;
    const QString title = GetLangText(QStringLiteral("IDS_CTrend_str5"));
    QByteArray text("\xEF\xBB\xBF");
    for (int r : RecordsInListOrder()) {
        const tagOsciChannel &c = g_OsciChannel[r];
        text += (title + QString::number(c.nSignalIndex) + FieldText(c.szName)).toUtf8() + '\n';
        int64_t k = 0;
        do {
            const int64_t n = std::min<int64_t>(count - k, VALUES_PER_LINE);
            for (int64_t j = 0; j < n; ++j) {
                if (j)
                    text += ',';
                AppendSample(text, c, OsciSampleAt(r, int((start + k + j) % OSCI_RING_LENGTH)), fromFile);
            }
            text += '\n';
            k += n;
        } while (k < count);
        if (out.write(text) != text.size())
            return -1;
        text.clear();
    }
    return out.commit() ? 0 : -1;
}
