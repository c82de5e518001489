// Builds the text region of the oscilloscope's files in memory: lines ended
// by CR LF, and binary fields (32-bit little-endian) whose every byte 0x0A
// is stored as 0x0D 0x0A, as the readers expect.
#pragma once

#include <QByteArray>

#include <cstdint>

class COsciFileWriter {
public:
    // The text and CR LF; the text holds no line end of its own.
    void Line(const QByteArray &text);
    void Int32(int32_t value);
    void Float(float value);
    // Bytes of the text region escaped as above.
    void Escaped(const uint8_t *pData, int n);
    // Bytes as they are.
    void Raw(const QByteArray &bytes) { m_Data.append(bytes); }

    const QByteArray &Data() const { return m_Data; }
    qint64 Size() const { return m_Data.size(); }

    // The stored form of a 32-bit value and its length.
    static QByteArray StoredInt32(int32_t value);

private:
    QByteArray m_Data;
};
