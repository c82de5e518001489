// A program of DriveDesk's started as a user would start it: copied into a
// temporary program folder (a copy of dist/), with a home and runtime folder
// of its own, offscreen, and its message boxes written to a log and
// answered there (DRIVEDESK_MESSAGE_LOG).
#pragma once

#include "CProgramFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

class CProgramRun {
public:
    // program: the built binary; it runs as "DriveDesk" in the folder.
    explicit CProgramRun(const QString &program)
    {
        const QString copy = m_Folder.Path("DriveDesk");
        EXPECT_TRUE(QFile::copy(program, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~CProgramRun()
    {
        for (auto &p : m_Processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    CProgramRun(const CProgramRun &) = delete;
    CProgramRun &operator=(const CProgramRun &) = delete;

    // Starts the program with the extra environment; null when it did not start.
    QProcess *Start(const QStringList &args = {}, const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
    {
        auto *p = new QProcess();
        m_Processes.emplace_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_Runtime.path());
        env.insert("HOME", m_Runtime.path());
        env.insert("XDG_CONFIG_HOME", m_Runtime.path() + "/config");
        env.insert("DRIVEDESK_MESSAGE_LOG", MessageLog());
        env.insert(extra);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_Runtime.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(m_Folder.Path("DriveDesk"), args);
        EXPECT_TRUE(p->waitForStarted(timeoutMs));
        return p;
    }

    // The boxes shown so far, one line each: caption, tab, type, tab, text.
    QStringList Messages() const
    {
        QFile f(MessageLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString MessageLog() const { return m_Runtime.path() + "/messages.log"; }
    QString RuntimePath() const { return m_Runtime.path(); }
    CProgramFolder &Folder() { return m_Folder; }

private:
    CProgramFolder m_Folder;
    QTemporaryDir m_Runtime;
    std::vector<std::unique_ptr<QProcess>> m_Processes;
};
