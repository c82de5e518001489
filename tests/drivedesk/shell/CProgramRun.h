// A program of DriveDesk's started as a user would start it: copied into a
// temporary program folder (a copy of dist/), with a home and runtime folder
// of its own, offscreen, and its message boxes written to a log and
// answered there (DRIVEDESK_MESSAGE_LOG).
#pragma once

#include "CProgramFolder.h"

#include <QDeadlineTimer>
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

    // Another program of DriveDesk's in the same folder, under its own name.
    void AddProgram(const QString &program, const QString &name)
    {
        const QString copy = m_Folder.Path(name);
        EXPECT_TRUE(QFile::copy(program, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the program with the extra environment; null when it did not start.
    QProcess *Start(const QStringList &args = {}, const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
    {
        return StartAs(QStringLiteral("DriveDesk"), args, extra, timeoutMs);
    }
    // The same for a program added under that name.
    QProcess *StartAs(const QString &name, const QStringList &args = {}, const QProcessEnvironment &extra = {},
                      int timeoutMs = 60000)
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
        p->start(m_Folder.Path(name), args);
        EXPECT_TRUE(p->waitForStarted(timeoutMs));
        return p;
    }

    // Waits for the line "SCRIPT <what>" of the script's run (the exit-script
    // program); false when the program ended or the time ran out first.
    static bool WaitForScript(QProcess *p, const QString &what, int timeoutMs = 180000)
    {
        const QByteArray wanted = "SCRIPT " + what.toUtf8();
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (p->canReadLine()) {
                if (p->readLine().trimmed() == wanted)
                    return true;
            }
            if (p->state() != QProcess::Running)
                return false;
            p->waitForReadyRead(100);
        }
        return false;
    }
    // What the script said ("SCRIPT " cut off), once it has ended.
    static QStringList ScriptLines(QProcess *p)
    {
        QStringList lines;
        for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
            if (line.startsWith("SCRIPT "))
                lines << QString::fromUtf8(line.mid(7));
        return lines;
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
