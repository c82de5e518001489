// A project and drives for the frame and tree tests, over the real model
// tables where a test loads them.
#pragma once

#include "ConfigTables.h"
#include "ShellProject.h"

#include <memory>
#include <vector>

// A drive whose answers are plain public members, so a test can change them at any time after the
// drive was added.
class CFakeDrive : public CShellDrive {
public:
    CFakeDrive(QString name, QString model, int hidden = -1, const tagMachineTables *tables = nullptr)
        : m_Name(std::move(name)), m_Model(std::move(model)), m_nHidden(hidden), m_pTables(tables) {}
    QString GetName() const override { return m_Name; }
    QString GetModelName() const override { return m_Model; }
    int GetHiddenGroup() const override { return m_nHidden; }
    const tagMachineTables *GetConfigTables() const override { return m_pTables; }
    QString GetRunStateText() const override
    {
        // Counts every request for the text, so a test can tell whether a view asked again. The
        // counter is mutable because the getter is const.
        ++m_nRunStateTextMade;
        return m_RunState;
    }
    std::optional<uint64_t> GetRunStateWords() const override { return m_RunStateWords; }
    int GetFirstStatusRegister() const override { return m_nFirstStatus; }

    QString m_Name;
    QString m_Model;
    int m_nHidden;
    const tagMachineTables *m_pTables;
    QString m_RunState = QStringLiteral("Run");
    std::optional<uint64_t> m_RunStateWords;
    mutable int m_nRunStateTextMade = 0;
    int m_nFirstStatus = 0x3000;
};

// The open flag and the drives are independent: setting m_bOpen to false does not empty the list.
class CFakeProject : public CShellProject {
public:
    bool IsOpen() const override { return m_bOpen; }
    QString GetProjectName() const override { return m_Name; }
    int GetDriveCount() const override { return static_cast<int>(m_Drives.size()); }
    CShellDrive *GetDrive(int i) const override
    {
        // An index below 0 or past the end gives null, as callers expect of a CShellProject.
        return i >= 0 && i < GetDriveCount() ? m_Drives[i].get() : nullptr;
    }
    // The project owns the drive. The returned pointer stays valid when more are added, since a
    // growing vector moves the unique_ptrs and not the drives.
    CFakeDrive *Add(QString name, QString model, int hidden = -1, const tagMachineTables *tables = nullptr)
    {
        m_Drives.push_back(std::make_unique<CFakeDrive>(std::move(name), std::move(model), hidden, tables));
        return m_Drives.back().get();
    }

    bool m_bOpen = true;
    QString m_Name = QStringLiteral("Plant A");
    std::vector<std::unique_ptr<CFakeDrive>> m_Drives;
};
