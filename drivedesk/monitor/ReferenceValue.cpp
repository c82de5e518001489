#include "ReferenceValue.h"

#include "ConfigTables.h"
#include "ParamCode.h"
#include "ValueText.h"

#include <cmath>

QStringList VariableNames(const tagMachineTables *pTables)
{
    QStringList names;
    if (!pTables)
        return names;
    for (int i = 0; i < pTables->extra.count && i < FUNCODE_GROUP_SIZE; ++i)
        names << FieldText(pTables->extra.codes[i].szName);
    return names;
}

const tagFunCode *VariableAt(const tagMachineTables *pTables, int position)
{
    if (!pTables || position < 0 || position >= pTables->extra.count || position >= FUNCODE_GROUP_SIZE)
        return nullptr;
    return &pTables->extra.codes[position];
}

QString VariableOptionsText(const tagFunCode &variable)
{
    QString text;
    int n = 0;
    for (const tagFunCodeOption *o = variable.pOptions; o && n < variable.nOptionCount; o = o->pNext, ++n)
        text += FieldText(o->szText) + QStringLiteral("\r\n");
    return text;
}

tagEntryLimits EntryLimits(const tagFunCode &variable)
{
    // A limit naming a code reads as 0, so "0.00" to "P00.03" comes out
    // equal and the wide range leaves the real limit to the check at Set.
    const double min = TextToReal(FieldText(variable.szMin)), max = TextToReal(FieldText(variable.szMax));
    if (min == max)
        return {-65535, 65535};
    return {min, max};
}

tagReferenceWrite PlanReferenceWrite(const tagFunCode &variable, const QString &text, int linkKind)
{
    tagReferenceWrite plan;
    const double x = TextToReal(text);
    const bool hex = variable.nDisplayType == 2;
    const double whole = std::trunc(x);
    const QString checkText =
        hex ? QStringLiteral("0X%1").arg(QString::number(qint64(whole), 16).toUpper()) : text;
    plan.limit = CheckCodeValue(variable, checkText);
    if (!plan.limit.bAccepted)
        return plan;
    plan.nRegister = linkKind == 0 ? variable.nComRegister : linkKind == 1 ? variable.nEthRegister : -1;
    if (plan.nRegister < 0) {
        plan.eResult = enReferenceResult::NoRegister;
        return plan;
    }
    // The decimal value travels on: a limit naming a code is resolved later,
    // against the same number.
    const double value = hex ? whole : x;
    const int scaled = ScaleValue(value, variable.nScale);
    if (!FitsRegisterWord(scaled, variable.nScale)) {
        plan.eResult = enReferenceResult::NoFit;
        return plan;
    }
    plan.nWord = static_cast<uint16_t>(scaled);
    plan.limit.nGroup = -1;
    plan.limit.nIndex = -1;
    plan.limit.nRegister = plan.nRegister;
    plan.limit.strValue = hex ? QString::number(qint64(whole)) : text;
    plan.eResult = plan.limit.bCodeLimit ? enReferenceResult::CheckedWrite : enReferenceResult::Write;
    return plan;
}
