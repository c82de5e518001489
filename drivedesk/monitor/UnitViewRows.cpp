/*
 * Builds the headings, labels and cell texts of the power-unit rows for two kinds of drive. The
 * KQ6600 cells are decoded from fixed word positions in m_UnitData, whereas the KQ900 cells are
 * formatted from function codes of group 18, with one state text borrowed from the options of
 * P19.00. UnitColumnKeys picks the headings by model, and the cell functions return their texts in
 * the same order without the label, so a change to one list needs the same change in the other.
 */
#include "UnitViewRows.h"

#include "AlarmLookup.h"
#include "CMachine.h"

#include "LanguageText.h"
#include "NumberText.h"
#include "SharedMessages.h"
#include "TextFormat.h"

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// Words of the unit data block (k = 12 x phase + unit).
constexpr int kPresenceWord = 1;
// One word per phase, so words 2 to 4 are taken and the per-unit arrays start at 5.
constexpr int kPhaseStateWord = 2;
// This and the next two arrays hold 36 words each, 3 phases of 12 units: 5 + 36 = 41, 41 + 36 =
// 77, 77 + 36 = 113.
constexpr int kVersionWord = 5;
constexpr int kTenthsWord = 41;
constexpr int kWholeWord = 77;
constexpr int kAlarmWord = 113;

uint16_t UnitWord(const CMachine *pMachine, int word)
{
    return pMachine->m_UnitData[word];
}

constexpr int kUnitGroup = 18;
constexpr int kStateGroup = 19;

QString GroupValue(const CMachine *pMachine, int index, const QString &unit = QString())
{
    return pMachine->FormatCodeValue(kUnitGroup, index) + unit;
}

// The option text of P19.00 for the value of the code at P18.index's register.
QString UnitStateText(const CMachine *pMachine, int index)
{
    if (!pMachine->Code(kStateGroup, 0))
        return g_UnknownText;
    // Stays 0xFFFF when the code at P18.index is missing or its register belongs to no code; the
    // option lookup then runs with that value.
    uint16_t value = 0xFFFF;
    // The value is found through the register address, so it is read from the slot of whichever
    // code the address lookup returns.
    const int code = pMachine->FindCodeByAddress(pMachine->GetCodeAddress(kUnitGroup, index));
    if (pMachine->Code(kUnitGroup, index) && code >= 0)
        value = static_cast<uint16_t>(pMachine->m_Values[CodeWordGroup(code)][CodeWordIndex(code)].load());
    return pMachine->GetOptionText(pMachine->GetCodeAddress(kStateGroup, 0), value);
}

} // namespace

bool IsKq900Family(const CMachine *pMachine)
{
    if (!pMachine)
        return false;
    const QString model = pMachine->GetModelName();
    return model == QLatin1String("KQ900") || model == QLatin1String("KQ900RECTIFIER");
}

bool IsUnitModel(const CMachine *pMachine)
{
    return IsKq900Family(pMachine) || (pMachine && pMachine->GetModelName() == QLatin1String("KQ6600"));
}

QStringList UnitColumnKeys(const QString &model)
{
    // Seven headings: one for the label and six for the cells of Kq6600UnitCells. The KQ900 list
    // below has eight, for the label and seven cells; the rectifier differs in the third.
    if (model == QLatin1String("KQ6600"))
        return {"IDS_CDownloadDlg_str3", "IDS_CFormviewUnit_str1", "IDS_CFormviewUnit_str2", "IDS_CFormviewUnit_str3",
                "IDS_CFormviewUnit_str4", "IDS_CFormviewUnit_str5", "IDS_CFormviewUnit_str6"};
    if (model != QLatin1String("KQ900") && model != QLatin1String("KQ900RECTIFIER"))
        return {};
    const bool rectifier = model == QLatin1String("KQ900RECTIFIER");
    return {"IDS_CDownloadDlg_str3",  "IDS_CFormviewUnit_str14",
            rectifier ? "IDS_CFormviewUnit_str19" : "IDS_CFormviewUnit_str15",
            "IDS_CFormviewUnit_str16", "IDS_CFormviewUnit_str17", "IDS_CFormviewUnit_str2",
            "IDS_CFormviewUnit_str18", "IDS_CFormviewUnit_str4"};
}

QString UnitVersionText(uint16_t version, bool second)
{
    // Version 0x0354 gives X3.01 as the first version (bits 8-11 are 3, bits 6-7 are 1) and X5.00
    // as the second (bits 2-5 are 5, bits 0-1 are 0).
    const int major = second ? (version >> 2) & 0xF : (version >> 8) & 0xF;
    const int minor = second ? version & 0x3 : (version >> 6) & 0x3;
    return QString::asprintf("X%d.%02d", major, minor);
}

QString Kq6600UnitLabel(int phase, int u)
{
    // Indexed directly by phase, so the caller must keep it within 0 to 2.
    static const char *const keys[UNIT_PHASES] = {"IDS_CFormviewUnit_str10", "IDS_CFormviewUnit_str12",
                                                  "IDS_CFormviewUnit_str13"};
    return FormatText(Text(keys[phase]), u + 1);
}

QStringList Kq6600UnitCells(const CMachine *pMachine, int phase, int u)
{
    // Phase 2, unit 3 gives k = 27, and so version word 32, tenths word 68, whole-number word 104
    // and alarm word 140.
    const int k = UNITS_PER_PHASE * phase + u;
    // The working flag is bit u of the phase's own state word, not an entry at k.
    const bool working = UnitWord(pMachine, kPhaseStateWord + phase) & (1u << u);
    // Read once, so both version cells come from the same word.
    const uint16_t version = UnitWord(pMachine, kVersionWord + k);
    return {Text(working ? "IDS_CFormviewUnit_str1" : "IDS_CFormviewUnit_str11"),
            JoinAlarmNames(AlarmTableOf(pMachine), UnitAlarmEntries(UnitWord(pMachine, kAlarmWord + k)),
                           QStringLiteral(";")),
            UnitVersionText(version, false),
            UnitVersionText(version, true),
            FormatInt(UnitWord(pMachine, kWholeWord + k)),
            FormatDouble(UnitWord(pMachine, kTenthsWord + k) / 10.0, 1)};
}

QString Kq900UnitLabel(int r)
{
    return FormatText(Text("IDS_CFormviewUnit_str20"), r + 1);
}

QStringList Kq900UnitCells(const CMachine *pMachine, int r)
{
    const QString celsius(QChar(0x2103));
    // Each unit owns ten consecutive codes: r = 2 starts at P18.20 and shows offsets 0 to 3, 5, 8
    // and 9, that is P18.20 to P18.23, P18.25, P18.28 and P18.29.
    const int first = 10 * r;
    return {GroupValue(pMachine, first, QStringLiteral("A")),
            GroupValue(pMachine, first + 1, QStringLiteral("V")),
            GroupValue(pMachine, first + 2, celsius),
            GroupValue(pMachine, first + 3, celsius),
            UnitStateText(pMachine, first + 5),
            GroupValue(pMachine, first + 8),
            GroupValue(pMachine, first + 9)};
}

QString UnitStateLineText(uint16_t state)
{
    return Text(state == 0 ? "IDS_CFormviewUnit_str7" : state == 1 ? "IDS_CFormviewUnit_str8" : "IDS_CFormviewUnit_str9");
}

uint16_t Kq6600UnitMask(const CMachine *pMachine)
{
    return UnitWord(pMachine, kPresenceWord);
}
