// What the frame and the project tree read of the open project and its
// drives. The in-memory project and the drive object stand behind these two
// small interfaces, so that the shell is built and tested without them.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct tagMachineTables;

class CShellDrive {
public:
    virtual ~CShellDrive() = default;
    // The name in the drive's record of the project.
    virtual QString GetName() const = 0;
    virtual QString GetModelName() const = 0;
    // The model's hidden group (-1 none), whatever the hidden mode.
    virtual int GetHiddenGroup() const = 0;
    // The drive's configuration tables, or null.
    virtual const tagMachineTables *GetConfigTables() const = 0;
    virtual QString GetRunStateText() const = 0;
    // What the run-state text is made of, so that the tree can tell a reply
    // that changes nothing; none when the drive cannot say.
    virtual std::optional<uint64_t> GetRunStateWords() const { return std::nullopt; }
    // The register of the drive's first status row.
    virtual int GetFirstStatusRegister() const = 0;
};

class CShellProject {
public:
    virtual ~CShellProject() = default;
    virtual bool IsOpen() const = 0;
    // The name in the project file's header.
    virtual QString GetProjectName() const = 0;
    virtual int GetDriveCount() const = 0;
    // The drive at position i of the project's drive list, or null.
    virtual CShellDrive *GetDrive(int i) const = 0;

    // Position of the drive in the list, -1 when it is not there.
    virtual int IndexOfDrive(const CShellDrive *pDrive) const
    {
        if (!pDrive)
            return -1;
        for (int i = 0; i < GetDriveCount(); ++i)
            if (GetDrive(i) == pDrive)
                return i;
        return -1;
    }
};
