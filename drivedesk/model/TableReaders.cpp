#include "TableReaders.h"

#include "LanguageText.h"
#include "ParamCode.h"
#include "TextFormat.h"

#include "CSheetReader.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cmath>

QString ReadExcelConfigureKey(int n)
{
    return QStringLiteral("IDS_CReadExcelConfigure_str%1").arg(n);
}

namespace {

bool IsAscii(const std::string &text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A cell as UTF-16 text for the routines that read texts: short ASCII
// cells (nearly all) are widened into a buffer of its own, any other goes
// through a QString. The view points into the object, so it stays in place.
class CCellText {
public:
    explicit CCellText(const std::string &cell)
    {
        if (cell.size() <= kShort && IsAscii(cell)) {
            for (size_t k = 0; k < cell.size(); ++k)
                m_Short[k] = static_cast<unsigned char>(cell[k]);
            m_View = QStringView(m_Short, static_cast<qsizetype>(cell.size()));
        } else {
            m_Long = QString::fromStdString(cell);
            m_View = m_Long;
        }
    }
    CCellText(const CCellText &) = delete;
    CCellText &operator=(const CCellText &) = delete;

    QStringView View() const { return m_View; }

private:
    static constexpr size_t kShort = 256;
    char16_t m_Short[kShort];
    QString m_Long;
    QStringView m_View;
};

// One loaded file as the readers see it, and the filing of its verdict.
class CTableFile {
public:
    CTableFile(CSheetReader &reader, int nFile)
        : m_Reader(reader), m_Path(reader.getResult(nFile).path), m_pData(reader.getDataBuffer(nFile))
    {
    }

    bool HasData() const { return m_pData != nullptr; }
    int Rows() const { return m_pData->getRow(); }
    QString Cell(int col, int row) const { return QString::fromStdString(m_pData->getString(col, row)); }
    CCellText CellText(int col, int row) const { return CCellText(m_pData->getString(col, row)); }
    bool CellEmpty(int col, int row) const { return m_pData->getString(col, row).empty(); }
    bool CellHas(int col, int row, char ch) const
    {
        return m_pData->getString(col, row).find(ch) != std::string::npos;
    }
    // UTF-8 texts: a text occurs in the cell exactly when it occurs in its UTF-16 form.
    bool CellHas(int col, int row, const std::string &text) const
    {
        return m_pData->getString(col, row).find(text) != std::string::npos;
    }
    int Int(int col, int row) const { return TextToInt(std::string_view(m_pData->getString(col, row))); }

    // A cell into a text field, as SetFieldText does. Most cells are ASCII
    // and are widened directly, without a QString on the way.
    template <size_t N>
    void Text(char16_t (&field)[N], int col, int row, size_t maxChars = N - 1) const
    {
        const std::string &cell = m_pData->getString(col, row);
        if (!IsAscii(cell)) {
            SetFieldText(field, QString::fromStdString(cell), maxChars);
            return;
        }
        const size_t n = std::min({cell.size(), maxChars, N - 1});
        for (size_t k = 0; k < n; ++k)
            field[k] = static_cast<unsigned char>(cell[k]);
        field[n] = 0;
    }
    // A cell appended to a text field, as AppendFieldText does.
    template <size_t N>
    bool AppendText(char16_t (&field)[N], int col, int row) const
    {
        const std::string &cell = m_pData->getString(col, row);
        if (!IsAscii(cell))
            return AppendFieldText(field, QString::fromStdString(cell));
        size_t len = 0;
        while (len < N && field[len])
            ++len;
        if (len + cell.size() > N - 1)
            return false;
        for (size_t k = 0; k < cell.size(); ++k)
            field[len + k] = static_cast<unsigned char>(cell[k]);
        field[len + cell.size()] = 0;
        return true;
    }

    int NoData()
    {
        File(GetLangText(ReadExcelConfigureKey(1)));
        return -1;
    }
    // Messages report the row from 1 and the column from 0.
    static QString CellMessage(int n, int row, int col)
    {
        return FormatText(GetLangText(ReadExcelConfigureKey(n)), row + 1, col);
    }
    int Fail(int n, int row, int col)
    {
        File(CellMessage(n, row, col));
        return -1;
    }
    int FailRow(int n, int row)
    {
        File(FormatText(GetLangText(ReadExcelConfigureKey(n)), row + 1));
        return -1;
    }

private:
    void File(const QString &message) { m_Reader.setResultBuffer(m_Path, false, message.toStdString()); }

    CSheetReader &m_Reader;
    std::string m_Path;
    CStdStringArray *m_pData;
};

// The first index of ch in a short text, or -1: a plain walk, which for
// cells of a few characters costs less than QStringView::indexOf.
qsizetype IndexOf(QStringView text, char16_t ch)
{
    for (qsizetype k = 0; k < text.size(); ++k)
        if (text[k] == ch)
            return k;
    return -1;
}

bool FitsInt16(int v)
{
    return v >= -32768 && v <= 32767;
}

QStringView WithoutLeadingBlanks(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    return s.sliced(i);
}

// A scaled limit: the number times the signed scale, truncated toward zero.
// A product within a hair of an integer is that integer, so that 0.29 with
// scale 100 is 29 and not 28 (binary fractions fall just short).
bool ScaledLimit(QStringView text, int scale, int *pValue)
{
    double v;
    if (scale == 1) {
        v = TextToInt(text);
    } else {
        v = TextToReal(text) * scale;
        const double r = std::round(v);
        v = std::fabs(v - r) < 1e-6 ? r : std::trunc(v);
    }
    if (!(v >= -32768.0 && v <= 65535.0))
        return false;
    *pValue = static_cast<int>(v);
    return true;
}

enum { LIMIT_CELL_OK, LIMIT_CELL_MALFORMED, LIMIT_CELL_OUT_OF_RANGE };

// A minimum or maximum cell: the code it names, or a number scaled by the
// code's scale (blanks inside the number are ignored).
int ReadLimitCell(QStringView cell, int scale, int *pValue, bool *pIsCode)
{
    *pValue = 0;
    *pIsCode = false;
    switch (ParseLimitCode(cell, pValue)) {
    case LIMIT_IS_CODE:
        *pIsCode = true;
        return LIMIT_CELL_OK;
    case LIMIT_MALFORMED:
        return LIMIT_CELL_MALFORMED;
    default: {
        if (std::none_of(cell.begin(), cell.end(), [](QChar c) { return c == u' ' || c == u'\t'; }))
            return ScaledLimit(cell, scale, pValue) ? LIMIT_CELL_OK : LIMIT_CELL_OUT_OF_RANGE;
        QString s = cell.toString();
        s.remove(u' ').remove(u'\t');
        return ScaledLimit(s, scale, pValue) ? LIMIT_CELL_OK : LIMIT_CELL_OUT_OF_RANGE;
    }
    }
}

// Builds one code's option list or description lines from the lines of
// column 11 of its row and continuation rows.
class COptionBuilder {
public:
    explicit COptionBuilder(tagFunCode &code) : m_Code(code), m_bOptions(code.nDisplayType == 0), m_pTail(&code.pOptions)
    {
        while (*m_pTail)
            m_pTail = &(*m_pTail)->pNext;
    }

    bool AddCell(QStringView text)
    {
        qsizetype start = 0;
        for (qsizetype k = 0; k <= text.size(); ++k) {
            if (k < text.size() && text[k] != u'\n')
                continue;
            if (k > start && !AddLine(text.sliced(start, k - start)))
                return false;
            start = k + 1;
        }
        return true;
    }

    // A text still open when the code ends ("/" on its last line) is kept.
    bool Finish() { return m_Buffer.isEmpty() || Flush(m_Buffer); }

private:
    bool AddLine(QStringView line)
    {
        if (m_Buffer.isEmpty() && m_bOptions) {
            int value = 0;
            qsizetype i = 0;
            while (i < line.size() && line[i] >= u'0' && line[i] <= u'9') {
                value = value * 10 + (line[i].unicode() - u'0');
                if (value > 65535)
                    return false; // the option value is 16 bits wide
                ++i;
            }
            if (i == 0 || i == line.size() || (line[i] != u':' && line[i] != u'\uFF1A'))
                return true; // not an option line: dropped
            m_nValue = value;
        }
        if (line.endsWith(u'/')) {
            m_Buffer += line.chopped(1);
            return m_Buffer.size() <= 511;
        }
        if (m_Buffer.isEmpty())
            return Flush(line); // most options and descriptions are one line
        m_Buffer += line;
        return Flush(m_Buffer);
    }

    bool Flush(QStringView text)
    {
        if (text.size() > 511 || m_Code.nOptionCount >= FUNCODE_MAX_OPTIONS)
            return false;
        auto *node = new tagFunCodeOption{};
        SetFieldText(node->szText, text);
        node->nValue = static_cast<int16_t>(static_cast<uint16_t>(m_nValue & 0xFFFF));
        *m_pTail = node;
        m_pTail = &node->pNext;
        ++m_Code.nOptionCount;
        if (!m_Buffer.isEmpty())
            m_Buffer.resize(0); // keeps its buffer for the next joined text (a null one would get one)
        m_nValue = -1;
        return true;
    }

    tagFunCode &m_Code;
    const bool m_bOptions;
    tagFunCodeOption **m_pTail;
    QString m_Buffer;
    int m_nValue = 0;
};

bool IsGroupHeader(const CTableFile &f, int row, const tagFunCodeMarkers &markers)
{
    return !markers.group.empty() && f.CellHas(0, row, markers.group);
}

bool IsExtraMarker(const CTableFile &f, int row, const tagFunCodeMarkers &markers)
{
    return !markers.extra.empty() && f.CellHas(0, row, markers.extra);
}

enum { HEADER_NO_P = -1, HEADER_BAD_GROUP = -2 };

// The group a header row names in column 1: the two characters after its
// first "P" (else "p") as digits, tens then units.
int HeaderGroup(const QString &c1)
{
    qsizetype p = c1.indexOf(u'P');
    if (p < 0)
        p = c1.indexOf(u'p');
    if (p < 0)
        return HEADER_NO_P;
    auto at = [&](qsizetype k) -> char16_t { return k < c1.size() ? c1[k].unicode() : u'\0'; };
    const int group = GroupFromDigits(at(p + 1), at(p + 2));
    if (group < 0 || group >= FUNCODE_GROUP_COUNT)
        return HEADER_BAD_GROUP;
    return group;
}

// Counts the code rows each group will get (the extra group last), walking
// the table as the reader does, so that each group's records take one
// allocation. Stops at a bad header, where the reader fails.
void CountGroupCodes(const CTableFile &f, const tagFunCodeMarkers &markers, int (&counts)[FUNCODE_GROUP_COUNT + 1])
{
    int target = 0;
    for (int i = 0, rows = f.Rows(); i < rows;) {
        if (IsGroupHeader(f, i, markers)) {
            target = HeaderGroup(f.Cell(1, i));
            if (target < 0)
                return;
            ++i;
            continue;
        }
        if (IsExtraMarker(f, i, markers)) {
            target = FUNCODE_GROUP_COUNT;
            ++i;
            continue;
        }
        ++counts[target];
        for (++i; i < rows && f.CellHas(0, i, '/'); ++i) {
        }
    }
}

// A code text's group digits must name the group of the header above it.
bool CodeTextInGroup(QStringView text, qsizetype dot, int group)
{
    if (text == u"P0.00")
        return HexDigitValue(text[dot - 1].unicode()) == group;
    if (dot < 2)
        return false;
    const int digits = GroupFromDigits(text[dot - 2].unicode(), text[dot - 1].unicode());
    return digits >= 0 && digits == group;
}

// Columns 0 to 10 of a code row into its fresh record, checked in the
// order of their messages; 0, or the first bad cell's message and column.
// group: the header's group the code text must name, -1 in the extra group.
int ReadCodeCells(const CTableFile &f, int i, int group, tagFunCode &code, int *pCol)
{
    auto bad = [pCol](int message, int col) {
        *pCol = col;
        return message;
    };
    code.nEthRegister = f.Int(0, i);
    code.nComRegister = f.Int(1, i);

    const CCellText cell2 = f.CellText(2, i);
    const QStringView c2 = cell2.View();
    const qsizetype dot = IndexOf(c2, u'.');
    if (dot < 0 || (group >= 0 && !CodeTextInGroup(c2, dot, group)))
        return bad(17, 2);
    code.nIndex = TextToInt(c2.sliced(dot + 1));

    if (f.CellEmpty(3, i))
        return bad(18, 3);
    f.Text(code.szName, 3, i);
    const int scale = f.Int(5, i);
    if (scale == 0 || !FitsInt16(scale))
        return bad(19, 5);
    code.nScale = static_cast<int16_t>(scale);
    f.Text(code.szDefault, 4, i);
    code.nAccess = f.Int(6, i);
    if (code.nAccess < 0 || code.nAccess > 2)
        return bad(20, 6);

    const CCellText cell8 = f.CellText(8, i), cell9 = f.CellText(9, i);
    const QStringView c8 = cell8.View(), c9 = cell9.View();
    SetFieldText(code.szMin, WithoutLeadingBlanks(c8));
    SetFieldText(code.szMax, c9);

    code.nDisplayType = f.Int(7, i);
    if (code.nDisplayType < 0 || code.nDisplayType > 3)
        return bad(21, 7);
    code.nReadMode = code.nDisplayType == 3 ? 2 : 0;

    int value = 0;
    bool isCode = false;
    switch (ReadLimitCell(c8, scale, &value, &isCode)) {
    case LIMIT_CELL_MALFORMED: return bad(22, 8);
    case LIMIT_CELL_OUT_OF_RANGE: return bad(23, 8);
    }
    code.nMin = value;
    code.bMinIsCode = isCode ? 1 : 0;
    switch (ReadLimitCell(c9, scale, &value, &isCode)) {
    case LIMIT_CELL_MALFORMED: return bad(24, 9);
    case LIMIT_CELL_OUT_OF_RANGE: return bad(25, 9);
    }
    code.nMax = value;
    code.bMaxIsCode = isCode ? 1 : 0;

    if (f.CellEmpty(11, i))
        return bad(26, 11);
    f.Text(code.szUnit, 10, i);
    return 0;
}

} // namespace

tagFunCodeMarkers tagFunCodeMarkers::FromLanguage()
{
    return {GetLangText(ReadExcelConfigureKey(12)).toStdString(), GetLangText(ReadExcelConfigureKey(16)).toStdString()};
}


namespace {

// The reason a model-list row cannot be used (its message number and
// column), or 0.
int BadMachineListRow(const tagMachineListItem &item, int *pCol)
{
    if (item.strModel.contains(u'/') || item.strModel.contains(u'\\')) {
        *pCol = 0;
        return READ_MSG_MODEL_NAME;
    }
    if (item.nExceptionCode == 0) { // a good reply (result 0) would read as refused
        *pCol = 8;
        return READ_MSG_EXCEPTION_CODE;
    }
    const int maxCodes = item.strModel == u"KQ6600" ? MAX_FAULT_RECORD_CODES_KQ6600 : MAX_FAULT_RECORD_CODES;
    if (item.nFaultRecordCount < 0 || item.nFaultRecordCount > maxCodes) {
        *pCol = 11;
        return READ_MSG_FAULT_RECORD_COUNT;
    }
    return 0;
}

} // namespace

int ReadMachineList(CSheetReader &reader, int nFile, QStringList *pDropped)
{
    CTableFile f(reader, nFile);
    if (!f.HasData())
        return f.NoData();
    const int rows = f.Rows();
    for (int i = 0; i < rows && i < MACHINE_LIST_SIZE; ++i) {
        delete g_pMachineListItems[i];
        g_pMachineListItems[i] = nullptr;
        const QString model = f.Cell(0, i);
        if (model.isEmpty()) // names no model: its files would be "EN__FUNCODE.db"
            continue;
        auto *item = new tagMachineListItem;
        item->strModel = model;
        item->nIdentRegisterEth = f.Int(1, i);
        item->nIdentRegisterCom = f.Int(2, i);
        item->nControlRegister = f.Int(3, i);
        item->nCommErrorFamily = f.Int(4, i);
        item->nRunStateScheme = f.Int(5, i);
        item->nHiddenGroup = f.Int(6, i);
        item->nMessageRegister = f.Int(7, i);
        item->nExceptionCode = f.Int(8, i);
        item->nFaultCodePos = f.Int(9, i);
        item->nFaultRecordPos = f.Int(10, i);
        item->nFaultRecordCount = f.Int(11, i);
        item->nControlMask = f.Int(12, i);
        item->nIdentValue = f.Int(13, i);
        item->nPasswordCode = f.Int(14, i);
        item->strSkipLanguages = f.Cell(15, i);
        // A row the drive objects cannot use drops that model only.
        int col = 0;
        if (const int bad = BadMachineListRow(*item, &col)) {
            delete item;
            if (pDropped)
                pDropped->append(CTableFile::CellMessage(bad, i, col));
            continue;
        }
        g_pMachineListItems[i] = item;
    }
    return 0;
}

int ReadFunCodeTable(CSheetReader &reader, int nFile, tagMachineTables *pTables)
{
    return ReadFunCodeTable(reader, nFile, pTables, tagFunCodeMarkers::FromLanguage());
}

int ReadFunCodeTable(CSheetReader &reader, int nFile, tagMachineTables *pTables, const tagFunCodeMarkers &markers)
{
    CTableFile f(reader, nFile);
    if (!f.HasData())
        return f.NoData();
    int counts[FUNCODE_GROUP_COUNT + 1] = {};
    CountGroupCodes(f, markers, counts);
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        pTables->groups[g].codes.Reserve(pTables->groups[g].codes.Size() + counts[g]);
    pTables->extra.codes.Reserve(pTables->extra.codes.Size() + counts[FUNCODE_GROUP_COUNT]);

    const int rows = f.Rows();
    int G = 0;
    bool E = false;
    int i = 0;
    while (i < rows) {
        if (IsGroupHeader(f, i, markers)) {
            const int group = HeaderGroup(f.Cell(1, i));
            if (group == HEADER_NO_P)
                return f.Fail(13, i, 1);
            if (group == HEADER_BAD_GROUP)
                return f.Fail(14, i, 1);
            QString name = f.Cell(2, i);
            if (name.isEmpty())
                name = f.Cell(3, i);
            if (name.isEmpty())
                return f.Fail(15, i, 2);
            G = group;
            SetFieldText(pTables->groups[G].szName, name);
            ++i;
            continue;
        }
        if (IsExtraMarker(f, i, markers)) {
            E = true;
            SetFieldText(pTables->extra.szName, f.Cell(0, i));
            ++i;
            continue;
        }

        tagFunCodeGroup &group = E ? pTables->extra : pTables->groups[G];
        // The cells go straight into the group's next record; a full group
        // still has them checked (into a scratch record) before str27.
        tagFunCode *record = group.codes.Append();
        tagFunCode scratch;
        if (!record)
            scratch = tagFunCode{};
        int col = 0;
        if (const int bad = ReadCodeCells(f, i, E ? -1 : G, record ? *record : scratch, &col)) {
            if (record)
                group.codes.RemoveLast();
            return f.Fail(bad, i, col);
        }
        if (!record)
            return f.FailRow(27, i);
        group.count = static_cast<uint8_t>(group.codes.Size());

        COptionBuilder options(*record);
        if (!options.AddCell(f.CellText(11, i).View()))
            return f.Fail(26, i, 11);
        ++i;
        while (i < rows && f.CellHas(0, i, '/')) {
            if (f.CellEmpty(11, i) || !options.AddCell(f.CellText(11, i).View()))
                return f.Fail(26, i, 11);
            ++i;
        }
        if (!options.Finish())
            return f.Fail(26, i - 1, 11);
    }
    return 0;
}

int ReadStatusTable(CSheetReader &reader, int nFile, tagStatusTable *pTable)
{
    CTableFile f(reader, nFile);
    if (!f.HasData())
        return f.NoData();
    const int rows = f.Rows() < STATUS_TABLE_SIZE ? f.Rows() : STATUS_TABLE_SIZE;
    pTable->items.Clear();
    pTable->items.Reserve(rows);
    for (int i = 0; i < rows; ++i) {
        tagStatusItem &item = *pTable->items.Append();
        item.nEthRegister = f.Int(1, i);
        if (item.nEthRegister == 0)
            return f.Fail(28, i, 1);
        item.nComRegister = f.Int(2, i);
        if (item.nComRegister == 0)
            return f.Fail(29, i, 2);
        if (f.CellEmpty(3, i))
            return f.Fail(2, i, 3);
        f.Text(item.szName, 3, i);
        if (f.CellEmpty(4, i))
            return f.Fail(6, i, 4);
        f.Text(item.szText, 4, i);
        const int scale = f.Int(5, i);
        if (scale == 0 || !FitsInt16(scale))
            return f.Fail(19, i, 5);
        item.nScale = static_cast<int16_t>(scale);
        // Each digit indexes the table of the eight polling periods.
        const int period = f.Int(6, i);
        if (period < 0 || period > 99 || period / 10 > 7 || period % 10 > 7)
            return f.Fail(READ_MSG_STATUS_PERIOD, i, 6);
        item.nPeriodDigits = period;
        item.nGroupDigits = static_cast<int16_t>(f.Int(7, i));
        item.nLog = static_cast<int16_t>(f.Int(8, i));
    }
    pTable->count = rows;
    return 0;
}

int ReadAlarmTable(CSheetReader &reader, int nFile, tagAlarmTable *pTable)
{
    CTableFile f(reader, nFile);
    if (!f.HasData())
        return f.NoData();
    const int rows = f.Rows();
    int count = 0;
    int i = 0;
    // Columns 3 and 4 of an item row or a continuation row, appended.
    auto appendTexts = [&](tagAlarmItem &item, int row) {
        if (f.CellEmpty(3, row) || !f.AppendText(item.szText3, 3, row))
            return f.Fail(4, row, 3);
        if (f.CellEmpty(4, row) || !f.AppendText(item.szText4, 4, row))
            return f.Fail(5, row, 4);
        return 0;
    };
    pTable->items.Clear();
    pTable->items.Reserve(rows); // continuation rows make it a little more than needed
    while (i < rows && i < ALARM_TABLE_SIZE) {
        tagAlarmItem &item = *pTable->items.Append();
        item.nCode = f.Int(0, i);
        if (f.CellEmpty(1, i))
            return f.Fail(2, i, 1);
        f.Text(item.szName, 1, i);
        if (f.CellEmpty(2, i))
            return f.Fail(3, i, 2);
        f.Text(item.szText2, 2, i, 200);
        if (appendTexts(item, i) < 0)
            return -1;
        ++i;
        while (i < rows && i < ALARM_TABLE_SIZE && f.CellHas(0, i, '/')) {
            if (appendTexts(item, i) < 0)
                return -1;
            ++i;
        }
        ++count;
    }
    pTable->count = count;
    return 0;
}

int ReadSignalTable(CSheetReader &reader, int nFile, tagSignalTable *pTable)
{
    CTableFile f(reader, nFile);
    pTable->nRows = 0;
    if (!f.HasData())
        return f.NoData();
    const int rows = f.Rows() < SIGNAL_TABLE_SIZE ? f.Rows() : SIGNAL_TABLE_SIZE;
    pTable->items.Clear();
    pTable->items.Reserve(rows);
    for (int i = 0; i < rows; ++i) {
        tagSignalItem &item = *pTable->items.Append();
        item.nSignal = f.Int(0, i);
        item.nValue1 = f.Int(1, i);
        if (f.CellEmpty(2, i))
            return f.Fail(6, i, 2);
        f.Text(item.szName, 2, i);
        item.nScale = static_cast<int16_t>(f.Int(3, i));
        item.nRadix = 10;
        item.nValue4 = static_cast<int16_t>(f.Int(4, i));
        if (f.CellEmpty(5, i))
            return f.Fail(7, i, 5);
        const QString unit = f.Cell(5, i);
        SetFieldText(item.szUnit, unit == u"NULL" ? QStringLiteral("-") : unit);
        item.nKind = f.Int(11, i);
        item.nValue6 = f.Int(6, i);
        item.nValue7 = f.Int(7, i);
        item.nFlag = f.Int(8, i);
        if (item.nFlag != 0)
            ++pTable->nFlagged;

        if (f.CellEmpty(9, i))
            return f.Fail(8, i, 9);
        item.nCode = ParseParamCode(f.Cell(9, i));
        item.nValue10 = f.Int(10, i);

        if (item.nKind != 0) {
            if (f.CellEmpty(12, i))
                return f.Fail(9, i, 12);
            const QString c12 = f.Cell(12, i);
            if (item.nKind == 1 || item.nKind == 3) {
                item.terms[0].nKind = 0;
                item.terms[0].nValue = std::bit_cast<int32_t>(static_cast<float>(TextToReal(c12)));
                item.bHasFactor[0] = 0;
            } else {
                if (!c12.startsWith(u'P'))
                    return f.Fail(10, i, 12);
                const QStringList terms = c12.split(u' ');
                if (terms.size() > SIGNAL_MAX_TERMS)
                    return f.Fail(10, i, 12);
                for (int j = 0; j < terms.size(); ++j) {
                    const QString &term = terms[j];
                    if (term.isEmpty())
                        return f.Fail(10, i, 12);
                    const qsizetype star = term.indexOf(u'*');
                    const int code = ParseParamCode(star >= 0 ? QStringView(term).left(star) : QStringView(term));
                    if (code == -1)
                        return f.Fail(10, i, 12);
                    item.terms[j] = {1, code};
                    item.bHasFactor[j] = star >= 0 ? 1 : 0;
                    item.fFactor[j] = star >= 0 ? static_cast<float>(TextToReal(QStringView(term).mid(star + 1))) : 0.0f;
                }
                item.nTerms = static_cast<int32_t>(terms.size());
            }
        }
        item.nValue13 = f.Int(13, i);
        if (f.CellEmpty(14, i))
            return f.Fail(11, i, 14);
    }
    pTable->nRows = rows;
    return 0;
}
