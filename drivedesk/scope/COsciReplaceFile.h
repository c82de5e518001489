// A new version of a file, written beside it and renamed over it when
// complete: a failed or cut write leaves the old file as it was, and no
// reader ever sees a half-written one. Its bytes reach the disk before the
// rename, so a power cut leaves the old version or the new one, never an
// empty file in the old one's place.
#pragma once

#include <QFile>
#include <QString>

class COsciReplaceFile : public QFile {
public:
    explicit COsciReplaceFile(const QString &target);
    // The temporary file goes unless it was committed.
    ~COsciReplaceFile() override;
    COsciReplaceFile(const COsciReplaceFile &) = delete;
    COsciReplaceFile &operator=(const COsciReplaceFile &) = delete;

    // Creates the temporary file beside the target, for writing.
    bool Open();
    // Closes it and puts it in the target's place, with the target's
    // permissions when there was one; false when any write failed.
    bool Commit();

private:
    QString m_Target;
    bool m_bCommitted = false;
};
