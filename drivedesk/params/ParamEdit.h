// The road of a value edited in place, shared by the group pages and the
// parameter tree: which editor a value cell gets, the check of the typed
// text against the code's limits, its normal form and its register value.
// No widget here; the views act on the verdict.
#pragma once

#include "CheckParamValue.h"

#include <QString>

#include <cstdint>

class CMachine;
struct tagFunCode;

// The in-place editor of a value cell.
enum class enValueEditor {
    None,        // read only, hexadecimal, masked, or the drive password
    EditBox,     // a scaled decimal
    OptionList,  // an option code
};
enValueEditor ValueEditorOf(const CMachine *pMachine, int group, int index);
// The multi-base command: a writable code of scale 1 shown as a decimal or
// hexadecimal number, never the drive password.
bool CanEditInBases(const CMachine *pMachine, int group, int index);

enum class enValueEdit {
    Ignored,     // nothing to do: no such code, an empty text, a code never edited in place
    Rejected,    // outside the limits: the cell keeps its old text, nothing is stored
    Deferred,    // a limit names another code: the drive checks once that code is known
    Unchanged,   // the same value as before: nothing is stored, written or recorded
    Accepted,    // store nValue, record strNewText
};

struct tagValueEdit {
    enValueEdit eVerdict = enValueEdit::Ignored;
    tagLimitValue limit;      // the limit check (Rejected, Deferred)
    QString strNewText;       // the typed text in the code's normal form
    int16_t nValue = 0;       // the register word of strNewText
};

// The typed text in the form the views show: option texts as they are, a
// scaled code's number with its scale's decimals ("2.5" at scale 100 is
// "2.50").
QString NormaliseValueText(const tagFunCode &code, const QString &typed);
// The register word of a normalised text: an option text's leading value,
// a scaled number rounded to the nearest unit, a hexadecimal text's digits.
int16_t ValueOfText(const tagFunCode &code, const QString &text);

// The end of an in-place edit of (group, index) with the typed text and
// the text the cell showed before.
tagValueEdit CheckValueEdit(const CMachine *pMachine, int group, int index, const QString &typed,
                            const QString &oldText);
// A text already checked against the limits (by CheckValueEdit or by the
// drive once the codes its limits name were read): Unchanged or Accepted;
// Ignored for a code the drive does not have or an empty text.
tagValueEdit PrepareCheckedEdit(const CMachine *pMachine, int group, int index, const QString &text,
                                const QString &oldText);

// The keys of the watched view's edit box of a scaled decimal: digits of
// the main keyboard, Delete and Backspace always; a minus only first in a
// signed code's text; a point only once, not first nor right after a
// leading minus, and not in a code of scale 1. Every other key is kept out.
enum class enEditKey { Digit, Delete, Backspace, Minus, Point, Other };
bool ScaledEditKeyPasses(enEditKey key, const QString &text, int caret, int scale);
