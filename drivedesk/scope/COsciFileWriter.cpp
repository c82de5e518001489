/*
 * Builds the stored bytes in m_Data by appending, with Float and Int32 both passing through
 * Escaped so that no field skips the 0x0A rule.
 */
#include "COsciFileWriter.h"

#include <bit>

void COsciFileWriter::Line(const QByteArray &text)
{
    m_Data.append(text);
    m_Data.append("\r\n", 2);
}

void COsciFileWriter::Escaped(const uint8_t *pData, int n)
{
    for (int i = 0; i < n; ++i) {
        if (pData[i] == 0x0A)
            m_Data.append('\r');
        m_Data.append(char(pData[i]));
    }
}

void COsciFileWriter::Int32(int32_t value)
{
    const uint32_t v = uint32_t(value);
    // Lowest byte first: 10 becomes 0A 00 00 00 and is stored in five bytes.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Escaped(b, 4);
}

void COsciFileWriter::Float(float value)
{
    Int32(std::bit_cast<int32_t>(value));
}

QByteArray COsciFileWriter::StoredInt32(int32_t value)
{
    COsciFileWriter w;
    w.Int32(value);
    return w.Data();
}
