// A capture ("run") of up to 20 channels from the project's drives: the
// register handshake of Ethernet drives, the UDP sample intake, the
// fault-waveform upload, the serial feed built from polled status words,
// the end of a run and the watch over a stream that went quiet. The chart
// view owns one and forwards its capture operations to it; it needs no
// window, so it is tested on its own.
//
// Drives are addressed by their 0-based position in the project's drive
// list; the oscilloscope takes positions 0 to 126 (drive numbers 1 to 127).
//
// Threads: everything runs on the user-interface thread but the UDP intake
// (OnOscilloData, the oscilloscope receive thread of each link). The intake
// stores live packets itself, holding the drive list's lock for reading so
// no drive is destroyed meanwhile; all other work (fault uploads, messages,
// the list bar) it hands to the user-interface thread.
//
// Split over COsciCapture.cpp (start, handshake, end of a run, stops),
// COsciCaptureIntake.cpp (UDP intake and fault uploads) and
// COsciCaptureSerial.cpp (serial feed and the watch).
#pragma once

#include "COsciStreamSequence.h"
#include "CTrend.h"
#include "IOsciCaptureHost.h"
#include "OsciRegisters.h"

#include "WinMessage.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class CMachine;

class COsciCapture : public CMessageWnd {
public:
    explicit COsciCapture(IOsciCaptureHost *pHost);
    ~COsciCapture() override;
    COsciCapture(const COsciCapture &) = delete;
    COsciCapture &operator=(const COsciCapture &) = delete;

    // Publishes the capture to the intake, starts the 200 ms watch and
    // registers the intake with the drives' links.
    void OnInitialUpdate();
    void RegisterOscilloCallbacks();
    void StartOscilloscope();
    void StopMachine(int position);
    void StopOscilloscope();
    void DetachMachine(int position);
    void CloseOscilloscope();
    void OnOsciWriteDone(CMachine *pMachine, uint32_t reply);
    // The list bar's fault-waveform request: the model's fault register.
    bool RequestFaultWaveform(CMachine *pMachine);
    void RecomputeChannelScaling();

    // The set-up block of a drive: word[slot] = channel number. False when
    // fewer of the drive's channels are in its table than it counts.
    bool BuildSetupBlock(int position, std::vector<uint16_t> *words, int *firstRegister) const;
    bool SendSetupBlock(int position);
    // Channel numbers of the drive's channels by slot (first: the first row's
    // slot register), at most as many as the drive counts; the number placed.
    int PlaceChannels(int position, int first, int slotCount, uint16_t *words) const;

    // Serial feed (the list bar calls these).
    void SetSerialSlots(int position, const int16_t *slotWords);
    void AppendPolledSample(int firstRow, int position, uint32_t previousPacket, int endRow);
    void RemoveMachineSlot(int position);
    // One tick of the 200 ms watch: serial drives that left the run, and a
    // stream that stored nothing for 3 s.
    void WatchTick();

    // Reads of the parameter blocks whose cached values the channel
    // conversions use, repeated every period ms (0: once).
    static void QueueParameterReads(CMachine *pMachine, int period);
    // Reads, once, of the parameters that the conversions of the drive's
    // channels name: they need not lie in those blocks (a live run reads them
    // when the drive takes its set-up block, a fault waveform when it comes).
    static void QueueChannelParameterReads(CMachine *pMachine, int driveNo);

    // The UDP callback; pUser is the link manager the datagram came by.
    static void SFunCallback_Oscillo(void *pUser, uint32_t nSender, uint16_t nCount, uint16_t nWord,
                                     uint32_t nPacket, tagEthernetOscilloBody *pBody);
    void OnOscilloData(const void *pLink, uint32_t nSender, uint16_t nCount, uint16_t nWord, uint32_t nPacket,
                       const tagEthernetOscilloBody *pBody);

    // Time of day in ms for the serial feed; tests set their own clock.
    std::function<uint32_t()> m_TimeOfDayMs;

    CTrend m_Trend;
    IOsciCaptureHost *m_pHost;
    std::atomic<int> m_bRunning{0};
    int m_bPaused = 0;
    int m_nSavedEthTimeOut = 0;
    int m_nSavedEthRetry = 0;
    int m_bCaptureUnsaved = 0;
    int m_bNewReplay = 1;
    int m_nRecord = 1;
    int m_nRecordCount = 0;
    int m_bHaveRecord = 1;
    int m_nPacketMs = 32;
    float m_fSpanSeconds = 10.0f;
    std::atomic<int> m_nPacketsReceived{0};
    int m_bSlotsBusy = 0;
    int16_t m_SerialSlots[OSCI_DRIVE_SLOTS][OSCI_SERIAL_SLOTS] = {};
    int32_t m_nLastPollMs[OSCI_DRIVE_SLOTS] = {};
    int16_t m_PrevWords[OSCI_DRIVE_SLOTS][OSCI_SERIAL_SLOTS] = {};
    uint32_t m_nSerialPacket[OSCI_DRIVE_SLOTS] = {};
    // The Ethernet time-out and tries are the capture's while this is set.
    bool m_bEthOverride = false;
    int m_nLastPacketsSeen = 0;
    int m_nQuietTicks = 0;
    // The watch stopped this run already (it asks once).
    bool m_bWatchStopped = false;

    // A write the drive refuses is tried this often, then the drive leaves the run.
    static constexpr int WRITE_TRIES = 3;

private:
    struct tagFaultDatagram {
        uint32_t nSender;
        uint32_t nPacket;
        std::vector<tagEthernetOscilloBody> items;
    };

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Start and handshake.
    void StartDrive(int position, CMachine *pMachine);
    void StartSerialDrive(int position, CMachine *pMachine);
    bool RepeatFailedWrite(int position, CMachine *pMachine, uint32_t reg, uint8_t result);
    void OnWriteDone(int position, CMachine *pMachine, uint32_t reg);
    void OnSecondStepDone(int position, CMachine *pMachine);
    void OnSetupDone(int position, CMachine *pMachine);
    void OnStopDone(int position, CMachine *pMachine);
    void BeginRun();
    void GiveUpDrive(int position, CMachine *pMachine, uint32_t reg, uint8_t result);
    bool WriteRegister(CMachine *pMachine, uint32_t reg);
    // End of a run: once per run; with restoreEth the Ethernet settings go back.
    void EndRun(bool restoreEth);
    void SetEthOverride();
    void RestoreEthOverride();
    bool AnyDriveActive() const;
    bool AnyDriveStarting() const;
    // A drive with channels is on line: StartOscilloscope will start it.
    bool AnyDriveToStart() const;
    int PositionOf(const CMachine *pMachine) const;

    // Intake.
    // The position of the drive whose stream the intake takes from this
    // link and address; -1 for none.
    int SenderPosition(const void *pLink, uint32_t nSender, bool faultMode) const;
    void StoreLive(uint32_t nPacket, size_t nCount, const tagEthernetOscilloBody *pBody);
    // The rings and the streams' numbering made ready for a new run, before
    // any drive's stream is taken, so no early packet is wiped.
    void ClearForRun();
    // Status texts for drives whose streams dropped packets or restarted
    // their numbers since the last report.
    void ReportStreams();
    void QueueFaultDatagram(uint32_t nSender, uint32_t nPacket, uint16_t nCount, const tagEthernetOscilloBody *pBody);
    void RunFaultDatagrams();
    void OnFaultDatagram(const tagFaultDatagram &datagram);
    void OnFaultAnnouncement(int driveNo, const tagFaultDatagram &datagram);
    bool CheckFaultItem(int driveNo, int channel, int signal) const;
    bool AddFaultChannel(int driveNo, int channel, int signal);
    void BuildFaultChannel(int driveIndex, int row, int channel);
    void WriteWrongOscDump(const tagFaultDatagram &datagram);

    // Serial feed.
    void BuildSerialSlots(int position, int16_t *slotWords) const;
    void FeedSerialPackets(int position, CMachine *pMachine, uint32_t p0, uint32_t last);

    QTimer m_WatchTimer;
    uint8_t m_WriteFailures[OSCI_DRIVE_SLOTS][5] = {};
    // Drives whose stream the intake takes: started in this run (set when
    // the start is written, cleared when the drive leaves it).
    std::atomic<uint8_t> m_InRun[OSCI_DRIVE_SLOTS] = {};
    // The numbering of each drive's UDP stream in this run.
    COsciStreamSequence m_Streams[OSCI_DRIVE_SLOTS];
    uint32_t m_nShownDropped[OSCI_DRIVE_SLOTS] = {};
    uint32_t m_nShownRestarts[OSCI_DRIVE_SLOTS] = {};
    // ClearForRun ran for the run about to begin.
    bool m_bClearedForRun = false;
    // The drive a fault upload comes from; -1 none.
    std::atomic<int> m_nFaultPosition{-1};
    std::atomic<int> m_bFaultRequested{0};
    std::mutex m_FaultLock;
    std::deque<tagFaultDatagram> m_FaultQueue; // under m_FaultLock
    bool m_bInFaultQueue = false;
    int m_nDumps = 0;
    // Serial feed: 0 no poll yet, 1 the first poll taken, 2 packets built.
    uint8_t m_SerialStage[OSCI_DRIVE_SLOTS] = {};
};

// The capture the intake feeds, set while a chart view is initialised.
// Writer: the user-interface thread; the receive threads read it.
extern std::atomic<COsciCapture *> g_pOsciViewReady;
