// The private window messages that the drive objects, the communication
// callbacks, the tree-list painting and some views post to the main frame,
// and the program-wide flag and texts they read. Every message is posted
// (never sent) to g_hMainWnd unless noted; wParam is the CMachine* concerned
// unless noted; every handler returns 0.
#pragma once

#include "PackedCodes.h"
#include "WinMessage.h"

#include <QString>

#include <atomic>
#include <cstdint>

// register << 16 | result byte of an oscilloscope command write
constexpr UINT WM_OSCI_COMMAND_REPLY = WM_USER + 70;
// posted to the oscilloscope list bar, not the frame
constexpr UINT WM_OSCI_LIST_CHANGED = WM_USER + 72;
// count << 16 | register of the first status word read
constexpr UINT WM_MACHINE_STATUS_WORDS = WM_USER + 256;
// lParam 0
constexpr UINT WM_MACHINE_STATE_RECORDED = WM_USER + 257;
// group << 24 | index << 16 | count of function codes, group 0 to 49
constexpr UINT WM_MACHINE_PARAM_VALUE = WM_USER + 258;
// lParam 0 or 1 (not read)
constexpr UINT WM_MACHINE_FAULT = WM_USER + 259;
// new link state: 0 on line, 1 off line, 2 connecting
constexpr UINT WM_MACHINE_LINK_STATE = WM_USER + 260;
// lParam 0
constexpr UINT WM_MACHINE_LINK_LOST = WM_USER + 261;
// wParam 0, lParam 0
constexpr UINT WM_HIDDEN_MODE_CHANGED = WM_USER + 262;
// number of transfers done, or -1 when the transfer ended
constexpr UINT WM_DOWNLOAD_PROGRESS = WM_USER + 263;
// a status code, see below
constexpr UINT WM_MACHINE_COMMU_STATUS = WM_USER + 266;
// lParam 1
constexpr UINT WM_MACHINE_UNIT_DATA = WM_USER + 282;
constexpr UINT WM_MACHINE_ALARM_HANDLE = WM_USER + 283;
constexpr UINT WM_MACHINE_CONTROL_CHANNEL = WM_USER + 284;
constexpr UINT WM_MACHINE_CABINET_COUNT = WM_USER + 285;
// a stop the drive did not confirm after its tries and its second send; lParam its register
constexpr UINT WM_MACHINE_STOP_UNCONFIRMED = WM_USER + 286;
// WM_TREELIST_SELECTION_DRAWN comes with the window handles (WinMessage.h).
// wParam 0, lParam 0; to the start-up splash or a progress dialog, not the frame
constexpr UINT WM_PROGRESS_DONE = 0x4000;

// Status codes of WM_MACHINE_COMMU_STATUS. The low 16 bits decide, except
// for COMMU_STATUS_ONLINE, which is the whole lParam.
constexpr LPARAM COMMU_STATUS_ONLINE = 0;
constexpr unsigned COMMU_STATUS_IDENT_MISMATCH = 0xFF00; // value << 16 | 0xFF00
constexpr unsigned COMMU_STATUS_OPEN_FAILED = 0xFE00;
constexpr unsigned COMMU_STATUS_DISCONNECTED = 0xFC00;
constexpr unsigned COMMU_STATUS_VALUE_REJECTED = 0xFFFF;  // group << 24 | index << 16 | 0xFFFF
// An edited value refused since its text is no number: group << 24 | index << 16 | 0xF900.
constexpr unsigned COMMU_STATUS_VALUE_NOT_NUMBER = 0xF900;
// An edited value that could not be sent (no link, or the link refused the
// write); the old value is back: group << 24 | index << 16 | 0xFB00.
constexpr unsigned COMMU_STATUS_WRITE_NOT_SENT = 0xFB00;
constexpr unsigned COMMU_STATUS_FILE_FAILED = 0xFA00;     // errno << 16 | 0xFA00: the drive's data folder
// Otherwise: register << 16 | result code of a failed task in the low byte
// (100 time-out, 101 CRC error, 102 wrong reply, else the drive's exception).

// The parameters are 32-bit values as the drives' handlers expect them; they
// travel zero-extended in lParam.
constexpr LPARAM PackLParam(uint32_t v) { return static_cast<LPARAM>(v); }
constexpr uint32_t LParamLow16(LPARAM l) { return static_cast<uint32_t>(l) & 0xFFFFu; }
constexpr uint32_t LParamHigh16(LPARAM l) { return (static_cast<uint32_t>(l) >> 16) & 0xFFFFu; }

constexpr LPARAM MakeIdentMismatchStatus(uint32_t value)
{
    return PackLParam((value & 0xFFFFu) << 16 | COMMU_STATUS_IDENT_MISMATCH);
}
constexpr LPARAM MakeValueRejectedStatus(uint32_t group, uint32_t index)
{
    return PackLParam(CodeAndLow(group, index, COMMU_STATUS_VALUE_REJECTED));
}
constexpr LPARAM MakeValueNotNumberStatus(uint32_t group, uint32_t index)
{
    return PackLParam(CodeAndLow(group, index, COMMU_STATUS_VALUE_NOT_NUMBER));
}
constexpr LPARAM MakeWriteNotSentStatus(uint32_t group, uint32_t index)
{
    return PackLParam(CodeAndLow(group, index, COMMU_STATUS_WRITE_NOT_SENT));
}
constexpr LPARAM MakeFileFailedStatus(int error)
{
    return PackLParam((uint32_t(error) & 0xFFFFu) << 16 | COMMU_STATUS_FILE_FAILED);
}
constexpr LPARAM MakeTaskFailedStatus(uint32_t reg, uint32_t resultCode)
{
    return PackLParam(RegisterResult(reg, resultCode));
}
// lParam of WM_MACHINE_PARAM_VALUE
constexpr LPARAM MakeParamValueLParam(uint32_t group, uint32_t index, uint32_t count)
{
    return PackLParam(CodeAndLow(group, index, count));
}
// lParam of WM_MACHINE_STATUS_WORDS
constexpr LPARAM MakeStatusWordsLParam(uint32_t count, uint32_t firstRegister)
{
    return PackLParam(RegisterSpan(count, firstRegister));
}
// lParam of WM_OSCI_COMMAND_REPLY
constexpr LPARAM MakeOsciReplyLParam(uint32_t reg, uint32_t result)
{
    return PackLParam(RegisterResult(reg, result));
}

// 1 while the hidden parameter mode is on; 0 at every start, never stored.
// Read by the drive objects' threads too.
extern std::atomic<bool> g_bHiddenParamMode;
// Stores a changed value and posts WM_HIDDEN_MODE_CHANGED to the main window;
// the same value again does nothing.
void SetHiddenParamMode(bool on);

// Shown in place of a value or state text that cannot be determined.
extern QString g_UnknownText;

// Exception texts of the drives' two protocol families, at most 199
// characters each (longer language texts are cut); unused entries empty.
constexpr int COMM_ERROR_TEXT_CHARS = 199;
constexpr int COMM_ERROR_TEXTS1_COUNT = 10;
constexpr int COMM_ERROR_TEXTS2_COUNT = 20;
extern QString g_CommErrorTexts1[COMM_ERROR_TEXTS1_COUNT];
extern QString g_CommErrorTexts2[COMM_ERROR_TEXTS2_COUNT];

// Fills g_UnknownText, then g_CommErrorTexts2 and g_CommErrorTexts1 from the
// language file; done once by the start-up after the language is chosen.
void LoadSharedTexts();
