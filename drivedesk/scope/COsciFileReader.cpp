/*
 * Decodes lines and escaped binary fields at the device's current position, so calls must follow
 * the order in which the fields are stored. ReadFloat reads through ReadInt32, which uses
 * ReadLogical and ReadByte. ReadByte counts the stored bytes in m_nLastStored, while ReadRaw and
 * ReadLine leave that count alone.
 */
#include "COsciFileReader.h"

#include <bit>
#include <cstring>

bool COsciFileReader::ReadLine(QByteArray *pLine, qint64 maxBytes)
{
    *pLine = m_pDevice->readLine(maxBytes + 3);
    if (pLine->endsWith('\n')) {
        pLine->chop(pLine->endsWith("\r\n") ? 2 : 1);
        return true;
    }
    // A last line without its line end; anything longer than maxBytes is refused.
    return !pLine->isEmpty() && pLine->size() <= maxBytes && m_pDevice->atEnd();
}

bool COsciFileReader::ReadByte(uint8_t *pByte)
{
    char c = 0;
    if (!m_pDevice->getChar(&c))
        return false;
    ++m_nLastStored;
    if (c == '\r') {
        char next = 0;
        // Peeking leaves the next byte in place when the 0x0D is plain data.
        if (m_pDevice->peek(&next, 1) == 1 && next == '\n') {
            m_pDevice->getChar(&next);
            ++m_nLastStored;
            *pByte = 0x0A;
            return true;
        }
    }
    *pByte = uint8_t(c);
    return true;
}

bool COsciFileReader::ReadLogical(uint8_t *pOut, int n)
{
    // Restarts the count per field: the value 10 is stored as 0D 0A 00 00 00, so its length is 5.
    m_nLastStored = 0;
    for (int i = 0; i < n; ++i)
        if (!ReadByte(pOut + i))
            return false;
    return true;
}

bool COsciFileReader::ReadInt32(int32_t *pValue)
{
    uint8_t b[4];
    if (!ReadLogical(b, 4))
        return false;
    *pValue = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool COsciFileReader::ReadFloat(float *pValue)
{
    int32_t bits = 0;
    if (!ReadInt32(&bits))
        return false;
    *pValue = std::bit_cast<float>(bits);
    return true;
}

bool COsciFileReader::ReadRaw(char *pData, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        // A device may return fewer bytes than asked, so reading repeats until n are there.
        const qint64 got = m_pDevice->read(pData + done, n - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool COsciFileReader::Seek(qint64 offset)
{
    return offset >= 0 && offset <= m_pDevice->size() && m_pDevice->seek(offset);
}
