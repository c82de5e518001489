// A temporary program folder for the tests of the program: a copy of dist/
// (settings, language files, tables and help) that a test may change freely.
#pragma once

#include "LanguageText.h"
#include "Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class CProgramFolder {
public:
    CProgramFolder()
    {
        const QString dist = QStringLiteral(DD_DIST_DIR);
        QDirIterator it(dist, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = m_Dir.filePath(QDir(dist).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(file, target);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        g_SettingIniPath = Path("setting.ini");
        g_LanguageFilePath = Path("Language/English.ini");
    }

    ~CProgramFolder()
    {
        g_SettingIniPath.clear();
        g_LanguageFilePath.clear();
    }

    // The folder with a final separator, as the program keeps it.
    QString AppPath() const { return m_Dir.path() + QLatin1Char('/'); }
    QString Path(const QString &relative) const { return m_Dir.filePath(relative); }

    void Write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile f(Path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray Read(const QString &relative) const
    {
        QFile f(Path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_Dir;
};
