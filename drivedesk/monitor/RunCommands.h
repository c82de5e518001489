// What the run-control panel sends to which drives, without a screen: the
// buttons and their values, the drives a command may reach and the writes.
//
// A drive must never move when the operator did not mean it to: commands
// that move a motor (run, jog, pre-excitation, bypass) reach only drives on
// line, since a write queued for a drive off line or connecting would start
// it whenever its link comes back. Stops reach every drive that has a link,
// at once: each is the next request of its link, takes the moving commands
// still queued for its drive away, and goes first to the drives on line.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CMachine;

// Values written to a drive's control-command register.
enum enRunValue {
    RUN_FORWARD = 1,
    RUN_REVERSE = 2,
    RUN_JOG_FORWARD = 3,
    RUN_JOG_REVERSE = 4,
    RUN_DECEL_STOP = 5,
    RUN_COAST_STOP = 6,
    RUN_FAULT_RESET = 7,
    RUN_JOG_STOP = 8,
    RUN_PRE_EXCITE = 9,
};

// The register of the KQ6600 bypass commands (cabinet << 8 | code).
constexpr int BYPASS_REGISTER = 0x2001;
// Where a control-channel choice is written.
constexpr int CONTROL_CHANNEL_WRITE_REGISTER = 0x0001;

inline constexpr int RUN_BUTTON_COUNT = 16;
inline constexpr int RUN_BUTTON_FIRST_BYPASS = 9;

// A button of the panel by its bit in the feature mask.
struct tagRunButton {
    int nControlId;
    int nValue;     // the control-command value, or the bypass code
    bool bBypass;
};
extern const tagRunButton g_RunButtons[RUN_BUTTON_COUNT];

// The mask bit of a button's control id; -1 for another control.
int RunButtonBit(int controlId);

// AND of the drives' feature masks; 0 for no drive.
int CombinedControlMask(const std::vector<CMachine *> &drives);

bool IsDriveOnline(const CMachine *pMachine);
bool HasDriveLink(const CMachine *pMachine);
// The model's control-command register; -1 without a model row.
int ControlRegister(const CMachine *pMachine);
// The drive's name in its project record ("" without a data folder).
QString DriveName(const CMachine *pMachine);
QStringList DriveNames(const std::vector<CMachine *> &drives);

// What a command that moves a motor may do with the checked drives.
enum class enMovePlan {
    Nothing,        // no drive checked
    Send,           // every checked drive is on line
    AskLeaveOut,    // some are not: ask whether to go on without them
    Refuse,         // none is on line
};
struct tagMovePlan {
    enMovePlan eKind = enMovePlan::Nothing;
    std::vector<CMachine *> targets;    // the drives on line
    std::vector<CMachine *> leftOut;    // the checked drives that are not
};
tagMovePlan PlanMoveCommand(const std::vector<CMachine *> &checked);

// Run, jog and pre-excitation move a motor; a stop takes them out of the queue.
bool IsMoveValue(int value);

// Writes the value to each drive's control-command register; returns the
// drives the write could not be queued for.
std::vector<CMachine *> WriteControlCommand(const std::vector<CMachine *> &drives, int value);
// A stop to each drive that has a link, those on line first (see
// CMachine::WriteStopValue; a jog pulse's stop leaves its jog queued ahead);
// returns the drives it could not reach.
std::vector<CMachine *> WriteStopCommand(const std::vector<CMachine *> &drives, int value, bool cancelMoves = true);

// Waits until the drives' links have sent every one-shot write queued for
// them (answered or failed), at most about one write's time-out times its
// tries; false when some are still queued then. For a stop that must leave
// before the drive object goes.
bool WaitForQueuedWrites(const std::vector<CMachine *> &drives);

// The bypass word: cabinet << 8 | code in 16 bits.
uint16_t BypassValue(int cabinet, int code);
// A cabinet the drive has: 0 <= cabinet < its cabinet count.
bool IsCabinetOfDrive(int cabinet, const CMachine *pMachine);
// The drives without the cabinet.
std::vector<CMachine *> DrivesWithoutCabinet(const std::vector<CMachine *> &drives, int cabinet);
std::vector<CMachine *> WriteBypassCommand(const std::vector<CMachine *> &drives, int cabinet, int code);

// The drives of a list that are also in another, and the union of two lists
// in first-seen order.
std::vector<CMachine *> JoinDrives(const std::vector<CMachine *> &a, const std::vector<CMachine *> &b);
std::vector<CMachine *> CommonDrives(const std::vector<CMachine *> &a, const std::vector<CMachine *> &b);
