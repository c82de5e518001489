/*
 * Carries an edit from the drive's cache to the drive, the change log and the open views.
 * ApplyValueEdit stores the value, has it written and recorded, and marks the code as edited if
 * that gave 0. The change log and the views are reached through global pointers that may be null,
 * and each is touched only when it shows the same drive.
 */
#include "RecordParamChange.h"

#include "CAllParaTabPane.h"
#include "CFormViewMould.h"
#include "CFormViewSelectPara.h"
#include "CFormviewModifyPara.h"
#include "CFormviewParaEdit.h"
#include "ParamChangeRecord.h"
#include "ParamEdit.h"
#include "ParamTexts.h"

#include "CMachine.h"

int RecordParamChange(QString codeText, QString newText, QString oldText, QString timeText)
{
    CMachine *pMachine = g_pFormviewModifyPara ? g_pFormviewModifyPara->m_pMachine : nullptr;
    if (!pMachine)
        return -1;
    RecordParamChange(pMachine, codeText, newText, oldText, timeText);
    // 0 here says that the change log shows a drive; the overload with a drive tells whether the
    // value was written.
    return 0;
}

int RecordParamChange(CMachine *pMachine, const QString &codeText, const QString &newText, const QString &oldText,
                      const QString &timeText)
{
    if (!pMachine)
        return -1;
    const tagChangeResult result = WriteAndRecordChange(pMachine, codeText, oldText, timeText);
    if (!result.bWritten)
        return -1;
    // A change of another drive is still written but adds no row here. The row call's result is
    // handed back, and ApplyValueEdit marks the cell only on 0.
    if (result.bLogged && g_pFormviewModifyPara && g_pFormviewModifyPara->m_pMachine == pMachine)
        return g_pFormviewModifyPara->AddChangeRow(codeText, newText, oldText, timeText);
    return 0;
}

void ApplyValueEdit(CMachine *pMachine, int group, int index, int16_t value, const QString &newText,
                    const QString &oldText)
{
    if (!pMachine || !FindCode(pMachine, group, index))
        return;
    // Must come before the recording call, which is given texts but no number: the value to write
    // is taken from the cache.
    pMachine->StoreValue(group, index, value);
    if (RecordParamChange(pMachine, CodeText(group, index), newText, oldText, CurrentChangeTime()) == 0)
        MarkCodeEdited(pMachine, group, index);
}

void StoreCheckedValueEdit(CMachine *pMachine, int group, int index, const QString &text, const QString &oldText)
{
    const tagValueEdit edit = PrepareCheckedEdit(pMachine, group, index, text, oldText);
    // With any other verdict nothing is stored, written or marked.
    if (edit.eVerdict == enValueEdit::Accepted)
        ApplyValueEdit(pMachine, group, index, edit.nValue, edit.strNewText, oldText);
}

void MarkCodeEdited(const CMachine *pMachine, int group, int index)
{
    // The group indexes the page array, so its range is checked first; the page itself may also be
    // null.
    if (g_pAllParaTabPane && group >= 0 && group < FUNCODE_GROUP_COUNT) {
        CFormViewMould *page = g_pAllParaTabPane->m_pPages[group];
        if (page && page->m_pMachine == pMachine)
            page->MarkPageRowEdited(index);
    }
    if (g_pFormviewParaEdit && g_pFormviewParaEdit->m_pMachine == pMachine)
        g_pFormviewParaEdit->MarkTreeCodeEdited(group, index);
    if (g_pFormViewSelectPara && g_pFormViewSelectPara->m_pMachine == pMachine)
        g_pFormViewSelectPara->MarkEditedCode(group, index);
}
