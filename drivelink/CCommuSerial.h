// Serial transport: a termios line in raw mode, opened exclusively.
#pragma once

#include "CCommuBase.h"
#include "ComPortPath.h"

#include <string>

#include <termios.h>

class CCommuSerial : public CCommuBase {
public:
    CCommuSerial(tagSerialInfo info, void *pUser, PFunCallback_State pState, PFunCallback_Recv pRecv);
    ~CCommuSerial() override;

    bool Connect();
    void Disconnect();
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

    tagSerialInfo m_SerialInfo;
    int m_hCom;
    int m_WakePipe[2];     // Disconnect ends the receive thread's wait through it
};
