/*
 * Turns copied history records into the texts of the history views. For the fault history,
 * FaultCodeIndexes chooses the record codes, FaultCodeColumns ties each to a function code of the
 * drive, and FaultCodeCell later uses that pair to find and format a value. KQ6600 records have a
 * different layout from the other models, so the model decides where a value is read. State and
 * alarm-handling records are decoded from packed words and bit masks. Nothing is kept between
 * calls.
 */
#include "HistoryRows.h"

#include "AlarmLookup.h"
#include "CMachine.h"
#include "ConfigTables.h"

#include "LanguageText.h"
#include "SharedMessages.h"

#include <cstdlib>

namespace {

bool IsModel(const CMachine *pMachine, const char *model)
{
    return pMachine && pMachine->GetModelName() == QLatin1String(model);
}

// English titles lose the phrase that says the value is the fault's.
QString TrimEnglishTitle(QString title)
{
    // The match is case-sensitive and stops at the first phrase found. "Current fault type"
    // becomes " type", then "type" once the leading spaces go, and finally "Type".
    for (const char *phrase : {"at the current fault", "at current fault", "Current fault"}) {
        const QString p = QString::fromLatin1(phrase);
        if (title.contains(p)) {
            title.remove(p);
            break;
        }
    }
    qsizetype lead = 0;
    while (lead < title.size() && title.at(lead) == u' ')
        ++lead;
    title.remove(0, lead);
    if (!title.isEmpty() && title.at(0) >= u'a' && title.at(0) <= u'z')
        title[0] = title.at(0).toUpper();
    return title;
}

// The ALARM block and mask an alarm-handling record's source chooses.
bool AlarmHandleBlock(const tagHistoryRecord &record, int *firstEntry, uint16_t *mask)
{
    // The source picks the first of 16 consecutive alarm table entries. The mask is value 3,
    // except for source 99, which takes it from value 4. An unknown source returns false and
    // leaves both outputs untouched.
    const int source = record.Value(2);
    if (source == 0) {
        *firstEntry = 58;
    } else if (source >= 1 && source <= 36) {
        *firstEntry = 104;
    } else if (source == 98) {
        *firstEntry = 64;
    } else if (source == 99) {
        *firstEntry = 76;
        *mask = static_cast<uint16_t>(record.Value(4));
        return true;
    } else {
        return false;
    }
    *mask = static_cast<uint16_t>(record.Value(3));
    return true;
}

} // namespace

std::vector<int> FaultCodeIndexes(const QString &model, int count)
{
    const bool rectifier = model == QLatin1String("KQ4400RECTIFIER");
    std::vector<int> codes;
    // The limit counts the columns kept, not the codes passed over: with 40 codes a rectifier gets
    // 0-4 and 7-31, other models 0-29.
    for (int i = 0; i < count && int(codes.size()) < MAX_FAULT_CODE_COLUMNS; ++i)
        if (!rectifier || (i != 5 && i != 6))
            codes.push_back(i);
    return codes;
}

std::vector<tagFaultCodeColumn> FaultCodeColumns(const CMachine *pMachine)
{
    std::vector<tagFaultCodeColumn> columns;
    // An address of 0 counts as no fault record, just like a negative one.
    const int first = pMachine ? pMachine->GetFaultRecordAddress() : -1;
    if (first <= 0)
        return columns;
    for (int i : FaultCodeIndexes(pMachine->GetModelName(), pMachine->m_nFaultRecordCount))
        columns.push_back({i, pMachine->FindCodeByAddress(first + i)});
    return columns;
}

QString FaultColumnTitle(const QString &name, const QString &unit, const QString &language, bool kq6600, int code,
                         int codeCount)
{
    QString title = name;
    if (!unit.isEmpty() && unit != QLatin1String("-"))
        title += QLatin1Char('(') + unit + QLatin1Char(')');
    if (language == QLatin1String("CN")) {
        // The name's head is cut by a fixed number of characters: two for codes 0 to 2 and the
        // last code of a KQ6600, four otherwise. With 13 codes, 0, 1, 2 and 12 lose two. The unit
        // is added at the end beforehand, so the cut does not depend on it.
        const bool shortHead = kq6600 && (code <= 2 || code == codeCount - 1);
        return title.mid(shortHead ? 2 : 4);
    }
    if (language == QLatin1String("EN"))
        return TrimEnglishTitle(title);
    return title;
}

QString FaultUnitText(int number)
{
    if (number >= 1 && number <= 12)
        return QStringLiteral("A%1").arg(number);
    if (number >= 13 && number <= 24)
        return QStringLiteral("B%1").arg(number - 12);
    if (number >= 25 && number <= 36)
        return QStringLiteral("C%1").arg(number - 24);
    return QString::number(number);
}

QString FaultRecordText(const CMachine *pMachine, const tagHistoryRecord &record)
{
    if (!IsModel(pMachine, "KQ6600"))
        return pMachine ? pMachine->GetAlarmText(record.Value(1)) : g_UnknownText;
    // A KQ6600 record holds three fault words in values 1 to 3, and several bits may be set at
    // once, so the text is a list of names. Other models store a single fault number in value 1.
    std::vector<int> entries;
    for (const tagAlarmBit &bit : Kq6600AlarmBits(record.Value(1), record.Value(2), record.Value(3)))
        entries.push_back(bit.nEntry);
    return JoinAlarmNames(AlarmTableOf(pMachine), entries, QStringLiteral(","));
}

QString FaultCodeCell(const CMachine *pMachine, const tagHistoryRecord &record, const tagFaultCodeColumn &column)
{
    // A record with a text shows that same text in every code column.
    if (record.bHasText)
        return record.strText;
    const bool kq6600 = IsModel(pMachine, "KQ6600");
    // The codes follow the fault words: three words push them to value 4 on a KQ6600, one fault
    // number to value 2 elsewhere. Code 3 is thus value 7 or value 5.
    const size_t slot = kq6600 ? size_t(4 + column.nCode) : size_t(2 + column.nCode);
    if (!record.HasValue(slot))
        return g_UnknownText;
    // The high half may carry the code's group and index.
    const uint16_t value = static_cast<uint16_t>(record.Value(slot));
    if (kq6600 && column.nCode == 0)
        return FaultUnitText(value);
    if (column.nPacked < 0)
        return g_UnknownText;
    return pMachine->FormatValue(CodeWordGroup(column.nPacked), CodeWordIndex(column.nPacked), value);
}

uint16_t LoggedStateWord(const tagHistoryRecord &record, int k)
{
    // Two rows share a value: rows 0 and 1 are the high and low half of value 1, row 2 the high
    // half of value 2. A value the record lacks reads as 0.
    const uint32_t v = static_cast<uint32_t>(record.Value(size_t(1 + k / 2)));
    return static_cast<uint16_t>(k % 2 == 0 ? v >> 16 : v & 0xFFFFu);
}

QString StateWordText(uint16_t word, int scale)
{
    // Decimals are the number of times the scale divides by 10 before reaching 1. Scale -100 gives
    // two, so word 65436 is read as -100 and shown as "-1.00"; scale 10 shows 505 as "50.5".
    int decimals = 0;
    for (int s = std::abs(scale); s > 1; s /= 10)
        ++decimals;
    const double divisor = std::abs(scale);
    if (scale < 0) {
        const int16_t w = static_cast<int16_t>(word);
        return decimals > 0 ? QString::asprintf("%0.*f", decimals, w / divisor) : QString::number(w);
    }
    return decimals > 0 ? QString::asprintf("%0.*f", decimals, word / divisor) : QString::number(word);
}

QString AlarmHandleText(const tagAlarmTable *pTable, const tagHistoryRecord &record)
{
    int firstEntry = 0;
    uint16_t mask = 0;
    if (record.Value(1) == 0 || !AlarmHandleBlock(record, &firstEntry, &mask))
        return QString();
    QString text;
    // Source 0 with mask 5 sets bits 0 and 2, so entries 58 and 60 are named, each after its bit
    // number.
    for (int b = 0; b < 16; ++b)
        if (mask & (1u << b))
            text += QString::asprintf("%d ", b) + AlarmEntryAt(pTable, firstEntry + b).strName + QLatin1Char(';');
    if (!text.isEmpty())
        text.chop(1);
    return text;
}
