/*
 * Turns a typed value text into a verdict and, when it is accepted, a register word.
 * CheckValueEdit drops what cannot be edited, runs the limit check on the typed text and, if no
 * limit depends on another code, goes on to PrepareCheckedEdit. A deferred text enters at
 * PrepareCheckedEdit later, so both roads share the same normal form and the same test for no
 * change. Nothing is stored here: the caller acts on the returned verdict.
 */
#include "ParamEdit.h"

#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"
#include "ParamCode.h"
#include "ValueText.h"

#include "NumberText.h"

#include <cstdlib>

namespace {

bool IsEmptyText(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

enValueEditor ValueEditorOf(const CMachine *pMachine, int group, int index)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    // The missing code is tested first because the next test dereferences the pointer.
    if (!code || IsReadOnly(*code) || IsPasswordCode(pMachine, group, index))
        return enValueEditor::None;
    switch (code->nDisplayType) {
    case 0: return enValueEditor::OptionList;
    case 1: return enValueEditor::EditBox;
    default: return enValueEditor::None;
    }
}

bool CanEditInBases(const CMachine *pMachine, int group, int index)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    return code && code->nScale == 1 && !IsReadOnly(*code) && (code->nDisplayType == 1 || code->nDisplayType == 2) &&
           !IsPasswordCode(pMachine, group, index);
}

QString NormaliseValueText(const tagFunCode &code, const QString &typed)
{
    // An option text carries its value in front; it is never read as a number.
    if (code.nDisplayType == 0 || std::abs(code.nScale) <= 1)
        return typed;
    return FormatDouble(TextToReal(typed), ScaleDecimals(code.nScale));
}

int16_t ValueOfText(const tagFunCode &code, const QString &text)
{
    switch (code.nDisplayType) {
    case 0: return static_cast<int16_t>(TextToInt(text));
    case 1: return static_cast<int16_t>(ScaleValueText(text, code.nScale));
    // The cast keeps the low 16 bits, so a word above 32767 comes out negative: 0xFFFF is -1.
    default: return static_cast<int16_t>(HexTextToInt(text));
    }
}

tagValueEdit CheckValueEdit(const CMachine *pMachine, int group, int index, const QString &typed,
                            const QString &oldText)
{
    tagValueEdit edit;
    if (IsEmptyText(typed) || ValueEditorOf(pMachine, group, index) == enValueEditor::None)
        return edit;
    edit.limit = CheckParamValue(group, index, typed, pMachine->GetModelName(), pMachine->GetVariant(), -1);
    edit.limit.strOldValue = oldText;
    if (!edit.limit.bAccepted) {
        edit.eVerdict = enValueEdit::Rejected;
        return edit;
    }
    if (edit.limit.bCodeLimit) {
        edit.eVerdict = enValueEdit::Deferred;
        return edit;
    }
    tagValueEdit checked = PrepareCheckedEdit(pMachine, group, index, typed, oldText);
    // PrepareCheckedEdit starts with an empty limit, so the result of the check, with the old text
    // in it, is put back here.
    checked.limit = edit.limit;
    return checked;
}

tagValueEdit PrepareCheckedEdit(const CMachine *pMachine, int group, int index, const QString &text,
                                const QString &oldText)
{
    tagValueEdit edit;
    const tagFunCode *code = FindCode(pMachine, group, index);
    if (!code || IsEmptyText(text))
        return edit;
    edit.strNewText = NormaliseValueText(*code, text);
    // "2.5" typed over "2.50" is no change either.
    if (text == oldText || edit.strNewText == oldText) {
        edit.eVerdict = enValueEdit::Unchanged;
        return edit;
    }
    // Read from the normal form, so the word matches the text shown: "2.504" at scale 100 becomes
    // "2.50" and then 250.
    edit.nValue = ValueOfText(*code, edit.strNewText);
    edit.eVerdict = enValueEdit::Accepted;
    return edit;
}

bool ScaledEditKeyPasses(enEditKey key, const QString &text, int caret, int scale)
{
    switch (key) {
    case enEditKey::Digit:
    case enEditKey::Delete:
    case enEditKey::Backspace: return true;
    case enEditKey::Minus: return scale < 0 && caret == 0;
    case enEditKey::Point:
        // In "-12" a point passes at caret 2 but not at 0 or 1; once the text is "-1.2", a second
        // point is refused at any caret.
        return caret != 0 && !text.contains(u'.') && !(caret == 1 && text.startsWith(u'-')) && scale != 1 &&
               scale != -1;
    case enEditKey::Other: return false;
    }
    return false;
}
