/*
 * Supplies the row layout and the texts of the live alarm display. AlarmLayout assigns slots to
 * the fault rows, the fault record's values and the rows after them, depending on the model. The
 * record functions find the codes through the drive's fault record address, while the KQ6600
 * functions split three fault words into names, causes and remedies. Texts come from the current
 * language, and drive values are read at the time of the call.
 */
#include "LiveAlarmRows.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "LanguageText.h"
#include "SharedMessages.h"

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// Label prefixes of the three KQ6600 fault words.
const char *const kWordPrefix[3] = {"DSP ", "ARM ", ""};

const tagFunCode *RecordCode(const CMachine *pMachine, int i)
{
    const int code = RecordCodeAt(pMachine, i);
    return code < 0 ? nullptr : pMachine->Code(CodeWordGroup(code), CodeWordIndex(code));
}

} // namespace

tagAlarmLayout AlarmLayout(const QString &model, bool hasFaultRegister, int recordCount)
{
    tagAlarmLayout layout;
    layout.bKq6600 = model == QLatin1String("KQ6600");
    layout.bFaultRows = hasFaultRegister;
    if (!hasFaultRegister)
        return layout;
    const bool rectifier = model == QLatin1String("KQ4400RECTIFIER");
    layout.nBase = layout.bKq6600 ? 4 : 2;
    layout.nRecordCount = std::max(recordCount, 0);
    int next = layout.nBase;
    // Hidden rectifier codes get -1 and use up no slot, so recordSlots keeps one entry per record
    // code. A rectifier with 8 codes gets 2, 3, 4, 5, 6, -1, -1, 7.
    for (int i = 0; i < layout.nRecordCount; ++i)
        layout.recordSlots.push_back(rectifier && (i == 5 || i == 6) ? -1 : next++);
    // next is now the first slot after the record. A KQ6600 with 3 codes fills slots 4 to 6, so
    // its details start at 7 and 6 is its last value. In the rectifier example the closing slot is
    // 8 and the last value slot 9.
    if (layout.bKq6600) {
        layout.nDetailSlot = next;
        layout.nLastValueSlot = next - 1;
    } else {
        layout.nClosingSlot = next;
        layout.nLastValueSlot = next + 1;
    }
    return layout;
}

tagAlarmLayout AlarmLayoutOf(const CMachine *pMachine)
{
    if (!pMachine)
        return {};
    return AlarmLayout(pMachine->GetModelName(), pMachine->GetFaultCodeAddress() >= 0,
                       pMachine->m_nFaultRecordCount);
}

QString FaultLabel()
{
    const QString label = Text("IDS_CFormviewAlarm_str2");
    // Lower case suits the label's use after a prefix, and only English is changed. Without a
    // current language the text stays as it is.
    const bool english = g_pCurLanguage && g_pCurLanguage->INDEX == QLatin1String("EN");
    return english ? label.toLower() : label;
}

QString FaultRowLabel(bool kq6600, int slot)
{
    if (!kq6600)
        return Text("IDS_CFormviewAlarm_str2");
    if (slot == 3)
        return Text("IDS_CFormviewAlarm_str7");
    // Slot 2 takes the ARM prefix, the slots before it the DSP one. Slot 3 has its own text and
    // never gets here.
    return QString::fromLatin1(kWordPrefix[slot == 2 ? 1 : 0]) + FaultLabel();
}

int RecordCodeAt(const CMachine *pMachine, int i)
{
    const int first = pMachine ? pMachine->GetFaultRecordAddress() : -1;
    return first < 0 ? -1 : pMachine->FindCodeByAddress(first + i);
}

QString RecordCodeName(const CMachine *pMachine, int i)
{
    const tagFunCode *code = RecordCode(pMachine, i);
    return code ? FieldText(code->szName) : QString();
}

QString RecordCodeUnit(const CMachine *pMachine, int i)
{
    const tagFunCode *code = RecordCode(pMachine, i);
    return code ? FieldText(code->szUnit) : QString();
}

QString RecordValueText(const CMachine *pMachine, int i)
{
    // A refused read hides whatever values are still held for the drive. The caller must pass a
    // drive, since there is no null check as in RecordCodeName.
    if (pMachine->m_bReadRefused)
        return QStringLiteral("????");
    // The record's codes follow the first one in its group.
    const int first = RecordCodeAt(pMachine, 0);
    if (first < 0)
        return g_UnknownText;
    // Counts on from the first code's index, where RecordCodeName looks up each address. Name and
    // value agree only while the record's codes lie in one group in address order.
    const int group = CodeWordGroup(first), index = CodeWordIndex(first) + i;
    const tagFunCode *code = pMachine->Code(group, index);
    if (!code)
        return g_UnknownText;
    // Display type 0 is shown as an option's text, looked up by register address; the other types
    // are formatted as numbers by group and index.
    if (code->nDisplayType == 0) {
        const uint16_t value = static_cast<uint16_t>(pMachine->m_Values[group][index].load());
        return pMachine->GetOptionText(pMachine->GetFaultRecordAddress() + i, value);
    }
    return pMachine->FormatCodeValue(group, index);
}

void WorkingFaultWords(const CMachine *pMachine, int32_t out[3])
{
    // The words count only while the status word is 4; in any other state all three are given as
    // 0, so an old fault is not shown as present.
    const bool fault = pMachine->m_StatusWords[0] == 4;
    for (int k = 0; k < 3; ++k)
        out[k] = fault ? pMachine->m_nFaultWord[k].load() : 0;
}

tagKq6600FaultTexts Kq6600FaultTexts(const tagAlarmTable *pTable, const int32_t words[3])
{
    tagKq6600FaultTexts texts;
    std::vector<int> named[3];
    const QString cause = Text("IDS_CFormviewAlarm_str3"), remedy = Text("IDS_CFormviewAlarm_str4");
    for (const tagAlarmBit &bit : Kq6600AlarmBits(words[0], words[1], words[2])) {
        // Each set bit is filed under its word for the joined names and adds two detail rows,
        // cause before remedy, both headed by the word's prefix and the alarm's name.
        named[bit.nWord].push_back(bit.nEntry);
        const tagAlarmTexts entry = AlarmEntryAt(pTable, bit.nEntry);
        const QString head = QString::fromLatin1(kWordPrefix[bit.nWord]) + entry.strName + QLatin1Char(' ');
        texts.details.push_back({head + cause, entry.strDesc1});
        texts.details.push_back({head + remedy, entry.strDesc2});
    }
    for (int k = 0; k < 3; ++k)
        texts.strNames[k] = JoinAlarmNames(pTable, named[k], QStringLiteral(","));
    return texts;
}

QString LinkFaultRowText(int state)
{
    // Only states 0 and 2 have a text of their own; any other state shows the unknown text.
    if (state == 0)
        return Text("IDS_CFormviewAlarm_str5");
    if (state == 2)
        return Text("IDS_CFormviewAlarm_str6");
    return g_UnknownText;
}
