// Serial transport: a termios line in raw mode, opened exclusively. A line
// whose device goes away (hung up, read error) is closed by the receive
// thread and reported disconnected; Connect opens it again. A line whose
// device is missing from the start may wait for it the same way.
#pragma once

#include "CCommuBase.h"
#include "ComPortPath.h"

#include <atomic>
#include <mutex>
#include <string>

#include <termios.h>

class CCommuSerial : public CCommuBase {
public:
    CCommuSerial(tagSerialInfo info, void *pUser, PFunCallback_State pState, PFunCallback_Recv pRecv);
    ~CCommuSerial() override;

    // Also reopens a line that went away; false while it is open.
    bool Connect();
    void Disconnect();
    // Connect; when the port's device is missing (no such node), the line
    // instead waits for it as a line whose device went away, off line.
    // False on any other failure.
    bool ConnectOrAwaitDevice();
    // The device went away under the open line, or was missing when
    // ConnectOrAwaitDevice ran, and no Disconnect followed.
    bool IsLineLost() const { return m_bLineLost.load(); }
    bool ClearComBuf();
    // 0 other port, 1 same port and settings, -1 same port with other settings.
    int IsExist(tagSerialInfo &info);

    const tagSerialInfo &GetSerialInfo() const { return m_SerialInfo; }

    // The line settings text, e.g. "19200,n,8,1".
    static std::string LineSettingsText(const tagSerialInfo &info);
    // Raw-mode line settings into tio (which holds the line's current ones);
    // false for a baud, parity, data or stop bit setting the line cannot take.
    static bool LineTermios(const tagSerialInfo &info, termios &tio);

protected:
    void ThreadProc_SendNormal() override;
    void ThreadProc_ReceiveNormal() override;

    bool ApplyLineSettings();
    // Stops the threads and closes the port and the pipe; no state change.
    void Close();
    // The receive thread's end on a line that went away.
    void LoseLine();

    tagSerialInfo m_SerialInfo;
    // Written by Connect and Close, and by the receive thread on a lost line.
    std::atomic<int> m_hCom;
    int m_WakePipe[2];     // Disconnect ends the receive thread's wait through it
    std::atomic<bool> m_bLineLost;
    int m_nOpenError;      // errno of the last open that failed, under m_OpenLock
    // Held by the send thread while it writes, so that a lost line's port is
    // not closed (and its number reused) under the write.
    std::mutex m_PortLock;
    // Connect and Disconnect come from the interface thread and the drives'
    // reconnect threads.
    std::mutex m_OpenLock;
};
