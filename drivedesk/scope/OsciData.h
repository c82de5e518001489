// The oscilloscope's process-wide tables: 20 channel records, one sample
// ring per channel and a scratch row, the selection array, the flags and the
// colours. Nothing is allocated per capture.
//
// Threads: everything is written on the user-interface thread, except that
// the oscilloscope receive thread of a UDP link stores samples, packet
// numbers and peaks (CTrend::AddPacket) while a capture runs. Those fields,
// and the ones the intake reads, are relaxed atomics, so a reader on the
// user-interface thread may see a packet half stored but never a torn value.
// The two texts other threads read are guarded: the note (g_OsciNoteLock)
// and the auto-save folder (g_OsciAutoSaveLock); so are the plain fields of
// the channel records (g_OsciChannelLock). Each declaration names its writer.
#pragma once

#include "ConfigTables.h"

#include "WinColor.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <cstdint>

inline constexpr int OSCI_CHANNEL_COUNT = 20;
inline constexpr int OSCI_RING_LENGTH = 1280000;
inline constexpr int OSCI_PACKET_SAMPLES = 64;
inline constexpr int OSCI_RING_PACKETS = OSCI_RING_LENGTH / OSCI_PACKET_SAMPLES; // 20,000
inline constexpr int OSCI_SAMPLE_ROWS = OSCI_CHANNEL_COUNT + 1;
inline constexpr int32_t OSCI_EMPTY_SAMPLE = 0x10000;
inline constexpr int32_t OSCI_NO_SIGNAL_INDEX = OSCI_RING_LENGTH;
inline constexpr int OSCI_MAX_PARAMS = 8;
// Drives 1 to 127 take part; per-drive tables are indexed by position 0 to 127.
inline constexpr int OSCI_MAX_DRIVES = 127;
inline constexpr int OSCI_DRIVE_SLOTS = 128;
inline constexpr int OSCI_SERIAL_SLOTS = 128;

// A value that two threads may touch, read and written relaxed; copies like
// a plain field.
template <typename T>
class CRelaxed {
public:
    constexpr CRelaxed(T value = T()) noexcept : m_Value(value) {}
    CRelaxed(const CRelaxed &other) noexcept : m_Value(other.load()) {}
    CRelaxed &operator=(const CRelaxed &other) noexcept
    {
        store(other.load());
        return *this;
    }
    CRelaxed &operator=(T value) noexcept
    {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); }
    T load() const noexcept { return m_Value.load(std::memory_order_relaxed); }
    void store(T value) noexcept { m_Value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> m_Value;
};

// One slot of a sample ring, an atomic 32-bit value. It is stored XORed with
// OSCI_EMPTY_SAMPLE, so zeroed memory reads as empty: the rings (about 100 MB)
// stay out of memory until a capture or a file fills them.
class OsciSample {
public:
    int32_t load(std::memory_order order = std::memory_order_seq_cst) const noexcept
    {
        return m_Stored.load(order) ^ OSCI_EMPTY_SAMPLE;
    }
    void store(int32_t value, std::memory_order order = std::memory_order_seq_cst) noexcept
    {
        m_Stored.store(value ^ OSCI_EMPTY_SAMPLE, order);
    }

private:
    std::atomic<int32_t> m_Stored{0};
};

// One channel; g_OsciChannel holds 20, index = channel number - 1. The member
// initialisers are the values after ResetOsciChannel (but the colour and the
// sample row, which depend on the index).
struct tagOsciChannel {
    char16_t szName[100] = {};      // the drive's name, a backslash and the signal's name
    char16_t szNote[320] = {};
    CRelaxed<int32_t> nSignalType{3}; // 0 word signal, 1 or 2 bit signal
    int32_t nConvKind = 0;          // 1..6, 0 none
    float fFactor = 0.0f;
    const std::atomic<int16_t> *pParamValue[OSCI_MAX_PARAMS] = {}; // the drive's cached values
    int32_t nFullScale = 0;
    int32_t nNominal = 0;
    float fParamFactor[OSCI_MAX_PARAMS] = {};
    int32_t bParamFactor[OSCI_MAX_PARAMS] = {};
    int32_t nParamScale[OSCI_MAX_PARAMS] = {};
    int32_t bInvertible = 0;
    int32_t bInverted = 0;
    CRelaxed<int32_t> nBitNo{0};
    CRelaxed<int32_t> nDriveNo{0};  // 1-based position in the project's drive list, 0 none
    int32_t nPenWidth = 1;
    int32_t nPenStyle = 0;
    CRelaxed<int32_t> nPeakMax{0};
    CRelaxed<int32_t> nPeakMin{0};
    int32_t nRangeMax = 0;
    int32_t nRangeMin = 0;
    CRelaxed<int16_t> nScale{0};    // negative: signed samples
    int16_t nRadix = 10;
    CRelaxed<uint32_t> nLastPacket{0};
    char16_t szModel[256] = {};
    char16_t szVariant[256] = {};
    CRelaxed<int32_t> nSignalId{0};
    int32_t nSlotRegister = 0;
    int32_t nSignalIndex = OSCI_NO_SIGNAL_INDEX;
    int32_t nListRow = 0;
    COLORREF clrColor = 0;
    char16_t szUnit[8] = {};
    CRelaxed<int32_t> bInUse{0};
    int32_t bVisible = 0;
    CRelaxed<int32_t> bPeakValid{0};
    int32_t nLinkKind = 3;          // 0 serial, 1 Ethernet, 3 none
    const tagSignalItem *pSignalRow = nullptr;
    OsciSample *pSamples = nullptr; // row i of g_OsciSample
};

// One entry of the selection array.
struct tagOsciSelect {
    uint32_t nKey = 0;              // drive number << 24 | bit number << 16 | row index; 0 free
    int32_t bNew = 0;               // chosen, no record built yet
};

constexpr uint32_t MakeOsciSelectKey(uint32_t driveNo, uint32_t bitNo, uint32_t row)
{
    return (driveNo & 0xFFu) << 24 | (bitNo & 0xFFu) << 16 | (row & 0xFFFFu);
}
constexpr int32_t OsciSelectKeyDrive(uint32_t key) { return int32_t(key >> 24); }
constexpr int OsciSelectKeyRow(uint32_t key) { return int(key & 0xFFFFu); }
constexpr uint32_t OsciSelectKeyWithDrive(uint32_t key, uint32_t driveNo)
{
    return (key & 0x00FFFFFFu) | (driveNo & 0xFFu) << 24;
}

// Writer: the user-interface thread, its plain fields under g_OsciChannelLock;
// the fields the intake keeps (packet numbers, peaks) are CRelaxed and written
// by the receive thread too. Other threads copy records under the lock.
extern tagOsciChannel g_OsciChannel[OSCI_CHANNEL_COUNT];
// Taken last: no other lock is taken while it is held.
extern std::mutex g_OsciChannelLock;
// Writers: the receive thread (live packets), the user-interface thread
// (uploads, files, resets); every slot is atomic.
extern OsciSample g_OsciSample[OSCI_SAMPLE_ROWS][OSCI_RING_LENGTH];
extern OsciSample *const g_pOsciScratch; // fixed at load: row 20
extern tagOsciSelect g_OsciSelect[OSCI_CHANNEL_COUNT];   // writer: user-interface thread only
// Writer: the user-interface thread; the intake reads it.
extern std::atomic<int32_t> g_OsciChannelCount;
extern int32_t g_OsciReadCount;    // writer: user-interface thread only; the trend readers' counter
// Writer: the user-interface thread, under g_OsciNoteLock; the intake reads
// it under the lock when it hands an auto-save segment over.
extern char16_t g_OsciNote[320];
extern std::mutex g_OsciNoteLock;  // taken last: no other lock is taken while it is held
extern char16_t g_OsciFilePath[260]; // writer: user-interface thread only
extern const COLORREF g_OsciDefaultColor[OSCI_CHANNEL_COUNT];

// The capture's flags and settings. Writer of every one: the user-interface
// thread. The atomic ones are read by the intake too (fault mode, from file,
// auto-save, list changing); the plain ones only on the user-interface thread.
extern std::atomic<int32_t> g_bOsciFaultMode;
extern std::atomic<int32_t> g_bOsciRunning;
extern std::atomic<int32_t> g_bOsciFromFile;
extern int32_t g_bOsciUnsaved;
extern std::atomic<int32_t> g_bOsciAutoSave;
extern int32_t g_bOsciHistoryBusy;
extern int32_t g_nOsciPacketMs;
extern int32_t g_bOsciRedrawRequest;
extern std::atomic<int32_t> g_bMachineListChanging; // the frame, while it adds or removes drives
// Writer: the user-interface thread, under g_OsciAutoSaveLock; the auto-save
// worker reads it under the lock.
extern QString g_OsciAutoSaveFolder;
extern std::mutex g_OsciAutoSaveLock;
extern QString g_OsciHistoryFolder;   // writer: user-interface thread only

// Writer: the user-interface thread only (settings and the colour dialog).
extern COLORREF g_clrOsciBack;
extern COLORREF g_clrOsciFrame;
extern COLORREF g_clrOsciText;
extern COLORREF g_clrOsciCursor;
extern COLORREF g_clrOsciGrid;
inline constexpr COLORREF OSCI_DEFAULT_BACK = 0xFFFFFF;
inline constexpr COLORREF OSCI_DEFAULT_FRAME = 0xE6E6E6;
inline constexpr COLORREF OSCI_DEFAULT_TEXT = 0x000000;
inline constexpr COLORREF OSCI_DEFAULT_CURSOR = 0xFF0000;
inline constexpr COLORREF OSCI_DEFAULT_GRID = 0xC8C8C8;

// Zoom state of the trend, shared with its drawing and cursor code; writer:
// the user-interface thread only.
struct tagOsciZoomRange {
    int32_t nUpper = 0;
    int32_t nLower = 0;
    int32_t bZoomed = 0;
};
extern int32_t g_nZoomSavedNewest;
extern float g_fZoomSavedSeconds;
extern int32_t g_nZoomedChannels;
extern int32_t g_bZoomUnsaved;
extern int32_t g_bZoomActive;
extern tagOsciZoomRange g_OsciZoomRange[OSCI_CHANNEL_COUNT];
// The zoom state after a reset.
void ResetOsciZoom();

// Sets up every table once before any window exists.
void InitOsciData();
// Resets record i of the table (always g_OsciChannel) and its sample row.
void ResetOsciChannel(tagOsciChannel *table, int i);
// Resets all 20 records and rows and the counters that belong to them.
void ResetChannelBuffers();
// Fills rows 0..19 with the empty marker.
void FillOsciRings();

inline int32_t OsciSampleAt(int channel, int index)
{
    return g_OsciSample[channel][index].load(std::memory_order_relaxed);
}

class CMachine;
// The conversion settings a record takes from its signal row; kinds outside
// 1..6 change nothing. The parameter pointers lead into the drive's cache.
void ApplySignalConversion(tagOsciChannel &channel, const tagSignalItem &row, const CMachine *pMachine);
// A channel record of a drive's signal row as a new channel: names, unit,
// range, scale, base, slot, conversion and the drive's identity; in use.
// The bit number, visibility and inversion stay as they are.
void FillOsciChannel(tagOsciChannel &channel, const tagSignalItem &row, int rowIndex, CMachine *pMachine, int driveNo);
// The drive part of a channel's full name: up to its first "\".
QString OsciChannelDrivePart(const tagOsciChannel &channel);
// The drive's signal table by its link kind: Ethernet 1, serial 0 (other
// kinds keep the table it has).
void SelectOsciSignalTable(CMachine *pMachine);
// The drive a channel's drive number names: 1 to the project's drive count
// and at most 127. Null for every other number; 0 and 128 both mean none.
CMachine *OsciDriveOfNumber(int32_t driveNo);
// The raw value that stands for the nominal value, by conversion kind; 0 for none.
int32_t OsciFullScaleOfKind(int32_t kind);
