// The dump of a refused fault-waveform announcement: its bytes and its name.
#include "OsciWrongDump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the text form of a refused announcement and the rules for naming its file. Items supplies
// two fixed items, and ExpectedLine builds the line for one of them independently of the code
// under test, so the bytes can be compared whole. The file tests then write the same items into a
// temporary folder and read them back.
std::vector<tagEthernetOscilloBody> Items()
{
    std::vector<tagEthernetOscilloBody> items(2);
    for (size_t i = 0; i < items.size(); ++i) {
        // 0xFFFF must appear as 65535, and samples up to 63,001 pass the signed 16-bit range, so
        // printing them as signed would show.
        items[i].Channel = uint16_t(i == 0 ? 0xFFFF : 21);
        items[i].Sequence = uint16_t(4000 + i);
        for (int k = 0; k < 64; ++k)
            items[i].Sample[k] = uint16_t(k * 1000 + i);
    }
    return items;
}

QByteArray ExpectedLine(const tagEthernetOscilloBody &item)
{
    QByteArray line = QByteArray::number(item.Channel) + "," + QByteArray::number(item.Sequence) + ",";
    for (int k = 0; k < 64; ++k)
        line += QByteArray::number(item.Sample[k]) + ",";
    // The comma after the last sample stays in front of the line end.
    return line + "\r\n";
}

TEST(WrongOscDump, HeadLineThenOneLinePerItemEndedByCrLf)
{
    const auto items = Items();
    const QByteArray bytes = FormatWrongOscDump(items);
    EXPECT_TRUE(bytes.startsWith("WrongOsci:   0,\r\n"));
    EXPECT_EQ(bytes, "WrongOsci:   0,\r\n" + ExpectedLine(items[0]) + ExpectedLine(items[1]));
    EXPECT_TRUE(bytes.contains("\r\n65535,4000,0,1000,2000,"));
    EXPECT_EQ(bytes.count('\n'), 3);
    EXPECT_EQ(bytes.count('\r'), 3);
}

TEST(WrongOscDump, NamesCarryTheZeroPaddedTimeAndNeverOverwrite)
{
    QTemporaryDir folder;
    SYSTEMTIME t;
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 4;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 7;
    int number = 3;
    const QString first = WriteWrongOscDump(folder.path(), t, &number, Items());
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("20260304090507-3-WrongOsc.ows"));
    // The number is passed by pointer and stays as it was when the name is free.
    EXPECT_EQ(number, 3);

    // An older dump of that name stays: the next number is taken.
    QFile older(QDir(folder.path()).filePath(QStringLiteral("20260304090507-4-WrongOsc.ows")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older");
    older.close();
    number = 3;
    const QString second = WriteWrongOscDump(folder.path(), t, &number, Items());
    // 3 is taken by the first dump and 4 by the older file, so 5 is used and handed back to the
    // caller.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("20260304090507-5-WrongOsc.ows"));
    EXPECT_EQ(number, 5);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older");

    QFile written(second);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), FormatWrongOscDump(Items()));
}

TEST(WrongOscDump, NoFolderNoFile)
{
    int number = 1;
    SYSTEMTIME t;
    // Both an empty path and a folder that does not exist are reported by an empty file name.
    EXPECT_TRUE(WriteWrongOscDump(QString(), t, &number, Items()).isEmpty());
    EXPECT_TRUE(WriteWrongOscDump(QStringLiteral("/nonexistent/folder"), t, &number, Items()).isEmpty());
}

} // namespace
