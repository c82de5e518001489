// Reads the oscilloscope's own files: 8-bit text lines ended by CR LF and,
// in their text region, binary fields whose every byte 0x0A is stored as
// 0x0D 0x0A. Works over any QIODevice (a file, or bytes in memory) and
// trusts nothing: every read says whether it got what it asked for.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

class COsciFileReader {
public:
    explicit COsciFileReader(QIODevice *pDevice) : m_pDevice(pDevice) {}

    // One line without its CR LF (a lone LF ends a line too); false at the
    // end of the data. Lines longer than maxBytes are refused.
    bool ReadLine(QByteArray *pLine, qint64 maxBytes = 1 << 20);
    // One byte of the text region: 0x0D 0x0A reads as 0x0A; a lone 0x0A too.
    bool ReadByte(uint8_t *pByte);
    bool ReadInt32(int32_t *pValue);
    bool ReadFloat(float *pValue);
    // n bytes as stored, no translation (the sample blocks).
    bool ReadRaw(char *pData, qint64 n);
    // Stored bytes taken by the last ReadInt32 / ReadFloat.
    int LastStoredLength() const { return m_nLastStored; }

    qint64 Pos() const { return m_pDevice->pos(); }
    qint64 Size() const { return m_pDevice->size(); }
    bool Seek(qint64 offset);

private:
    bool ReadLogical(uint8_t *pOut, int n);

    QIODevice *m_pDevice;
    int m_nLastStored = 0;
};
