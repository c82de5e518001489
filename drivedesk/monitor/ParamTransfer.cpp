#include "ParamTransfer.h"

#include "CMachine.h"
#include "CheckParamValue.h"
#include "ConfigTables.h"
#include "ValueText.h"

#include "LanguageText.h"
#include "Settings.h"
#include "TextFormat.h"

#include <algorithm>
#include <cstdlib>

namespace {

const tagFunCode *CodeOf(const CMachine *pMachine, int group, int index)
{
    if (!pMachine || !pMachine->m_pConfigTables || group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0)
        return nullptr;
    const tagFunCodeGroup &g = pMachine->m_pConfigTables->groups[group];
    return index < std::min<int>(g.count, FUNCODE_GROUP_SIZE) ? &g.codes[index] : nullptr;
}

tagDownResult LeftOut(const QString &reason, int code)
{
    tagDownResult item;
    item.bAnswered = true;
    item.strReason = reason;
    item.nRegister = -1;
    item.nCount = 1;
    item.nCode = code;
    return item;
}

QString Reason(const char *key, int group, int index)
{
    return FormatText(GetLangText(QString::fromLatin1(key)), group, index);
}

// A code record as the parameter file writes it: two values, the code word
// with bits 8-15 clear and a 16-bit value.
bool IsCodeRecord(const tagValueInfo &r)
{
    return r.nStringCount == 0 && r.nValueCount == 2 && (uint32_t(r.nValue[0]) & 0xFF00) == 0 && r.nValue[1] >= 0 &&
           r.nValue[1] <= 0xFFFF;
}

// The reason a chosen code record may not go to the drive, or an empty text.
QString RefuseRecord(const CMachine *pMachine, const tagValueInfo &r, bool checkValues)
{
    const uint32_t word = uint32_t(r.nValue[0]);
    const int g = CodeAndLowGroup(word), i = CodeAndLowIndex(word);
    if (g >= FUNCODE_GROUP_COUNT)
        return FormatText(GetLangText(QStringLiteral("IDS_CViewControl_ImportGroup")), g, i, g);
    const tagFunCode *code = CodeOf(pMachine, g, i);
    if (!code)
        return Reason("IDS_CMachine_NoSuchCode", g, i);
    if (code->nAccess >= 2 || code->nReadMode == 2)
        return Reason("IDS_CViewControl_ImportReadOnly", g, i);
    if (!checkValues)
        return QString();
    const QString text = LimitCheckText(*code, uint16_t(r.nValue[1]));
    if (!CheckParamValue(g, i, text, pMachine->GetModelName(), pMachine->GetVariant(), -1).bAccepted)
        return FormatText(GetLangText(QStringLiteral("IDS_CViewControl_ImportLimits")), g, i, text);
    return QString();
}

} // namespace

int TransferProgressTimeOut()
{
    const int task = CMachine::TRANSFER_TIMEOUT_MS * CMachine::TRANSFER_TRIES;
    return std::max(task, 2 * g_ComTimeOut) + 100;
}

QString ParameterFileHeader(const CMachine *pMachine)
{
    return pMachine->GetModelName() + QLatin1Char('_') + pMachine->GetVariant();
}

const char *RefuseParameterFile(const CValueInfoList &records, const CMachine *pMachine)
{
    if (records.empty())
        return "IDS_CViewControl_str6";
    const tagValueInfo *header = records.front();
    // Compared as the bytes stand: a header is never the model of another
    // spelling.
    if (!header || header->nStringCount < 1 ||
        QString::fromStdString(header->strValue[0]) != ParameterFileHeader(pMachine))
        return "IDS_CViewControl_str7";
    return nullptr;
}

std::vector<tagDownResult> FailedTransferItems(const CMachine *pMachine)
{
    std::vector<tagDownResult> failed;
    if (!pMachine)
        return failed;
    for (const tagDownResult &item : pMachine->GetTransferResults())
        if (!item.bOk)
            failed.push_back(item);
    return failed;
}

std::vector<int32_t> CodesOfItems(const CMachine *pMachine, const std::vector<tagDownResult> &items)
{
    std::vector<int32_t> codes;
    for (const tagDownResult &item : items) {
        if (item.nRegister < 0) {
            if (item.nCode >= 0)
                codes.push_back(item.nCode);
            continue;
        }
        const int first = pMachine->FindCodeByAddress(item.nRegister);
        if (first < 0)
            continue;
        const int g = CodeWordGroup(first), i = CodeWordIndex(first);
        for (int k = 0; k < item.nCount && CodeOf(pMachine, g, i + k); ++k)
            codes.push_back(CodeWord(g, i + k));
    }
    return codes;
}

tagImportRecords CheckImportRecords(const CMachine *pMachine, const CValueInfoList &records, bool checkValues)
{
    tagImportRecords out;
    const int hidden = pMachine->GetHiddenGroup();
    int position = 0;
    for (tagValueInfo *r : records) {
        ++position;
        // The header is never written; a record that is not chosen is not
        // looked at.
        if (position == 1 || !r || r->nValueCount < 1 || (r->nValue[0] & 0xFF) != 1)
            continue;
        const uint32_t word = uint32_t(r->nValue[0]);
        if (CodeAndLowGroup(word) == hidden)
            continue;
        if (!IsCodeRecord(*r)) {
            out.leftOut.push_back(
                LeftOut(FormatText(GetLangText(QStringLiteral("IDS_CViewControl_ImportShape")), position), -1));
            continue;
        }
        const QString reason = RefuseRecord(pMachine, *r, checkValues);
        if (reason.isEmpty())
            out.records.push_back(r);
        else
            out.leftOut.push_back(LeftOut(reason, CodeWord(CodeAndLowGroup(word), CodeAndLowIndex(word))));
    }
    return out;
}

std::vector<tagDownResult> JoinLeftOut(const std::vector<tagDownResult> &first,
                                       const std::vector<tagDownResult> &second)
{
    std::vector<tagDownResult> joined = first;
    for (const tagDownResult &item : second) {
        const bool known = std::any_of(first.begin(), first.end(), [&](const tagDownResult &f) {
            return f.nCode == item.nCode && f.strReason == item.strReason;
        });
        if (!known)
            joined.push_back(item);
    }
    return joined;
}

QString LimitCheckText(const tagFunCode &code, uint16_t value)
{
    if (code.nDisplayType == 2)
        return QString::asprintf("0X%04X", unsigned(value));
    const int scale = code.nScale == 0 ? 1 : code.nScale;
    const int v = scale < 0 ? int(int16_t(value)) : int(value);
    const int s = std::abs(scale);
    return QString::number(double(v) / s, 'f', ScaleDecimals(s));
}
