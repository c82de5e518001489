// The end of every parameter edit: the value already stored in the drive's
// cache goes to the drive as a single-register write, the change is kept in
// the drive's "modify.db" and shown on top of the change log, and the views
// of the drive mark the edited cell.
#pragma once

#include <QString>

#include <cstdint>

class CMachine;

// The change of the drive the change log shows (-1, nothing done, when it
// shows none). The code text is "P%02d.%02d"; the time text comes from
// FormatChangeTime. 0 otherwise.
int RecordParamChange(QString codeText, QString newText, QString oldText, QString timeText);
// The same for a given drive; the change log gains its row when it shows
// that drive. -1 when nothing was written.
int RecordParamChange(CMachine *pMachine, const QString &codeText, const QString &newText, const QString &oldText,
                      const QString &timeText);

// Stores the value of an accepted edit in the drive's cache, records it and
// marks the code edited in the views that show the drive.
void ApplyValueEdit(CMachine *pMachine, int group, int index, int16_t value, const QString &newText,
                    const QString &oldText);
// A typed text whose limits the drive has checked: applied when it changes
// the value.
void StoreCheckedValueEdit(CMachine *pMachine, int group, int index, const QString &text, const QString &oldText);
// The value cell of the code turns green in the group page, the parameter
// tree and the watched-parameter view, where they show the drive.
void MarkCodeEdited(const CMachine *pMachine, int group, int index);
