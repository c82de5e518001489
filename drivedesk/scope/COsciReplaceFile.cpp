#include "COsciReplaceFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

#include <unistd.h>

COsciReplaceFile::COsciReplaceFile(const QString &target) : m_Target(target)
{
    // A link the user keeps stays a link: its target gets the new version.
    const QFileInfo info(target);
    if (info.isSymLink())
        m_Target = info.symLinkTarget();
}

COsciReplaceFile::~COsciReplaceFile()
{
    if (m_bCommitted || fileName().isEmpty())
        return;
    close();
    QFile::remove(fileName());
}

bool COsciReplaceFile::Open()
{
    // A name of our own beside the target: never one that already exists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const qulonglong tag = QRandomGenerator::global()->generate();
        setFileName(m_Target + QStringLiteral(".~%1").arg(tag, 8, 16, QChar(u'0')));
        if (open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (exists())
            continue;
        break;
    }
    setFileName(QString());
    return false;
}

bool COsciReplaceFile::Commit()
{
    if (!isOpen())
        return false;
    const bool written = flush() && error() == QFileDevice::NoError && ::fdatasync(handle()) == 0;
    close();
    if (!written || error() != QFileDevice::NoError)
        return false;
    if (QFile::exists(m_Target))
        setPermissions(QFile::permissions(m_Target));
    // rename replaces the target in one step, where QFile::rename refuses.
    if (std::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(m_Target).constData()) != 0)
        return false;
    m_bCommitted = true;
    return true;
}
