/*
 * Turns the drive's code tables and cached values into the texts, icons and colours of the
 * parameter views. Lookups go through CodeGroup and FindCode, which check the drive, its tables
 * and the ranges, so the functions built on them answer a bad code with an empty text, false or
 * null. Value texts pass through one function that decides in a fixed order: masked, option,
 * model-specific form, then the drive's own format. Nothing here changes the drive.
 */
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"
#include "ParamCode.h"
#include "ValueText.h"

#include "LanguageText.h"
#include "NumberText.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include <algorithm>

namespace {

constexpr int kMaxEditorOptions = 100;

bool IsKQ6600(const CMachine *pMachine)
{
    return pMachine->GetModelName() == QLatin1String("KQ6600");
}

bool IsUnitPositionCode(int group, int index)
{
    return group == 9 && (index == 12 || index == 31 || index == 50);
}

bool IsLongReadingCode(int group, int index)
{
    return group == 7 && index >= 2 && index <= 4;
}

// A whole decimal number and nothing else (blanks around it allowed).
bool IsDecimalNumber(QStringView text)
{
    // The sign is stepped over once, so "-5" passes, while "", "-" and "1.5" do not.
    const QStringView t = text.trimmed();
    qsizetype i = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    if (i >= t.size())
        return false;
    for (; i < t.size(); ++i)
        if (!t[i].isDigit())
            return false;
    return true;
}

// Empty when the drive has no such group; the titles built from it then end in their separating
// blank.
QString GroupName(const CMachine *pMachine, int group)
{
    const tagFunCodeGroup *g = CodeGroup(pMachine, group);
    return g ? FieldText(g->szName) : QString();
}

} // namespace

QString CodeText(int group, int index)
{
    return QString::asprintf("P%02d.%02d", group, index);
}

bool ParseCodeText(QStringView text, int *group, int *index)
{
    // In "P07.03" the point is at 3, so the two characters from position 1 give group 7 and the
    // rest gives index 3. True means only that a point was found; whether such a code exists is
    // for FindCode to say.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0 || text.isEmpty()) {
        *group = *index = -1;
        return false;
    }
    *group = TextToInt(text.mid(1, dot - 1));
    *index = TextToInt(text.mid(dot + 1));
    return true;
}

QString FormatUnitName(int value)
{
    // Each letter covers twelve positions, and the offset restarts the number at 1: 13 gives B1,
    // 24 gives B12, 25 gives C1.
    if (value >= 1 && value <= 12)
        return QStringLiteral("A%1").arg(value);
    if (value >= 13 && value <= 24)
        return QStringLiteral("B%1").arg(value - 12);
    if (value >= 25 && value <= 36)
        return QStringLiteral("C%1").arg(value - 24);
    return QStringLiteral("0");
}

const tagFunCodeGroup *CodeGroup(const CMachine *pMachine, int group)
{
    if (!pMachine || !pMachine->m_pConfigTables || group < 0 || group >= FUNCODE_GROUP_COUNT)
        return nullptr;
    // Points into the drive's own tables, so the caller frees nothing and must not keep it longer
    // than they live.
    return &pMachine->m_pConfigTables->groups[group];
}

const tagFunCode *FindCode(const CMachine *pMachine, int group, int index)
{
    const tagFunCodeGroup *g = CodeGroup(pMachine, group);
    // The count from the tables is capped at the size of the codes array, so a larger one cannot
    // lead past its end.
    if (!g || index < 0 || index >= std::min<int>(g->count, FUNCODE_GROUP_SIZE))
        return nullptr;
    return &g->codes[index];
}

int CodeCount(const CMachine *pMachine, int group)
{
    const tagFunCodeGroup *g = CodeGroup(pMachine, group);
    // The same cap as in FindCode, so an index from 0 up to this count always finds its code.
    return g ? std::min<int>(g->count, FUNCODE_GROUP_SIZE) : 0;
}

int HiddenGroupOf(const CMachine *pMachine)
{
    // -1 equals no group number, so a caller comparing groups with it hides nothing.
    if (g_bHiddenParamMode || !pMachine || !pMachine->m_pMachineListItem)
        return -1;
    return pMachine->m_pMachineListItem->nHiddenGroup;
}

bool IsPasswordCode(const CMachine *pMachine, int group, int index)
{
    // A password code number that the drive's tables do not hold matches no code.
    if (!pMachine || !pMachine->m_pMachineListItem || !FindCode(pMachine, group, index))
        return false;
    return TableCode(group, index) == pMachine->m_pMachineListItem->nPasswordCode;
}

int CodeRowImage(const tagFunCode &code)
{
    // Read mode 2 changes the icon for access kind 0 (6 instead of 2) and for the default case (5
    // instead of 4), but not for kind 1.
    const bool unread = code.nReadMode == 2;
    switch (code.nAccess) {
    case 0: return unread ? 6 : 2;
    case 1: return 3;
    default: return unread ? 5 : 4;
    }
}

int ChangeLogImage(const tagFunCode &code)
{
    // Differs from CodeRowImage in one case: access kind 0 shows 2 whatever its read mode.
    switch (code.nAccess) {
    case 0: return 2;
    case 1: return 3;
    default: return code.nReadMode == 2 ? 5 : 4;
    }
}

bool IsReadOnly(const tagFunCode &code)
{
    return code.nAccess == 2;
}

QStringList EditorOptionTexts(const tagFunCode &code)
{
    QStringList texts;
    // Both the count and the end of the chain stop the walk, so a chain shorter than its count is
    // harmless and a longer one is cut.
    const int limit = std::min<int>(code.nOptionCount, kMaxEditorOptions);
    for (const tagFunCodeOption *o = code.pOptions; o && texts.size() < limit; o = o->pNext)
        texts.push_back(FieldText(o->szText));
    return texts;
}

bool IsValueUnread(const CMachine *pMachine, int group, int index)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    // A code never read from the drive has its own image instead.
    return code && code->nReadMode != 2 && !pMachine->IsValueRead(group, index);
}

uint32_t ValueTextColor(const CMachine *pMachine, int group, int index)
{
    return IsValueUnread(pMachine, group, index) ? PARAM_UNREAD_VALUE_TEXT : PARAM_VALUE_TEXT;
}

QString CodeValueText(const CMachine *pMachine, int group, int index)
{
    // This check must come before the cache is read, since group and index address m_Values
    // directly.
    if (!FindCode(pMachine, group, index))
        return QString();
    return CodeValueText(pMachine, group, index, static_cast<uint16_t>(pMachine->m_Values[group][index].load()));
}

QString CodeValueText(const CMachine *pMachine, int group, int index, uint16_t value)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    if (!code)
        return QString();
    // The drive password is a secret: never shown, whatever its display type.
    if (code->nDisplayType == 3 || IsPasswordCode(pMachine, group, index))
        return QStringLiteral("****");
    // The option is looked up by the signed value: a register of 0xFFFF asks for option -1. Option
    // codes return here, so the model-specific forms below do not reach them.
    if (code->nDisplayType == 0)
        return CodeOptionText(*code, int16_t(value));
    const QString text = pMachine->FormatValue(group, index, value);
    // Only display types 1 and 2 on this one model are reshaped; all other cases keep the drive's
    // text.
    if ((code->nDisplayType == 1 || code->nDisplayType == 2) && IsKQ6600(pMachine)) {
        if (IsUnitPositionCode(group, index))
            return FormatUnitName(value);
        // A reading of 10000 or more: its first digit, a point, its last five.
        if (IsLongReadingCode(group, index) && value >= 10000)
            return text.left(1) + QLatin1Char('.') + text.right(5);
    }
    return text;
}

QString ShownLimitText(const tagFunCode &code, QStringView text)
{
    if (code.nDisplayType != 2 || !IsDecimalNumber(text))
        return text.toString();
    // The mask keeps the low 16 bits, so a negative limit shows as its register pattern: "-1"
    // becomes 0xFFFF, "255" becomes 0x00FF.
    return QString::asprintf("0x%04X", unsigned(TextToInt(text)) & 0xFFFFu);
}

QString MinimumText(const tagFunCode &code)
{
    return ShownLimitText(code, FieldText(code.szMin));
}

QString MaximumText(const tagFunCode &code)
{
    return ShownLimitText(code, FieldText(code.szMax));
}

QString DefaultText(const tagFunCode &code)
{
    return ShownLimitText(code, FieldText(code.szDefault));
}

QString UnitText(const tagFunCode &code)
{
    return FieldText(code.szUnit);
}

QString NameText(const tagFunCode &code)
{
    return FieldText(code.szName);
}

QString GroupPageTitle(const CMachine *pMachine, int group)
{
    return FormatText(GetLangText(QStringLiteral("IDS_CFormViewMould_str15")), group) + QLatin1Char(' ') +
           GroupName(pMachine, group);
}

QString GroupNodeText(const CMachine *pMachine, int group)
{
    return FormatText(GetLangText(QStringLiteral("IDS_CDownloadDlg_str5")), group) + QLatin1Char(' ') +
           GroupName(pMachine, group);
}

QStringList CodeHelpLines(const CMachine *pMachine, int group, int index, bool english)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    if (!code)
        return {};
    QString head = CodeText(group, index) + QLatin1Char(' ') + NameText(*code);
    // The extra blank separates the code's name from the language text that follows it.
    if (english)
        head += QLatin1Char(' ');
    QStringList lines{head + GetLangText(QStringLiteral("IDS_CFormViewMould_str11"))};
    int n = 0;
    // Unlike EditorOptionTexts, this has no cap of 100; the code's option count and the chain's
    // end are the limits.
    for (const tagFunCodeOption *o = code->pOptions; o && n < code->nOptionCount; o = o->pNext, ++n)
        lines.push_back(FieldText(o->szText));
    return lines;
}

