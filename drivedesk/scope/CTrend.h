// The oscilloscope's chart engine: how much of the sample rings is valid,
// which sample is the newest, the visible span and start time, the intake of
// 64-sample packets, the auto-save hand-over and the re-ordering of full
// rings. The samples themselves live in g_OsciSample.
//
// The class is split by concern over several files: CTrend.cpp (state,
// span, start time, time text), CTrendIntake.cpp (packets, resets, ring
// order), CTrendSignal.cpp (a channel's signal row), CTrendAutoSave.cpp,
// CTrendFile.cpp and CTrendFileRead.cpp (trend files and the channel-set
// snapshot), CTrendCsv.cpp (the CSV export). CTrendDraw.cpp and
// CTrendCurves.cpp draw the chart; CTrendTexts.cpp and CTrendZoom.cpp hold
// the cursors, value texts and zoom.
//
// m_Lock guards m_nFillCount, m_nSpan, m_nNewest and the file writer's copy of
// the channel count, nothing else; no other lock is taken while it is held.
// AddPacket runs on the oscilloscope receive thread of a UDP link or on the
// user-interface thread; everything else on the user-interface thread.
#pragma once

#include "COsciAutoSaver.h"
#include "COsciDriveStates.h"
#include "OsciData.h"
#include "OsciTime.h"

#include "drivelink.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct tagTrendChannelBlock;

class ITrendSurface;

class CTrend {
public:
    CTrend();
    virtual ~CTrend();
    CTrend(const CTrend &) = delete;
    CTrend &operator=(const CTrend &) = delete;

    // Stores one packet (its channel already made 0-based) under packet
    // number nPacket; drives tells which drives are on line. True when the
    // samples were stored (not dropped as stale or out of range).
    bool AddPacket(const tagEthernetOscilloBody *pPacket, uint32_t nPacket, const COsciDriveStates &drives);
    void ClearAll();
    int ResetRecording();
    void SetVisibleSpan(int samples);
    void SetStartTime(SYSTEMTIME time);
    static SYSTEMTIME *ParseTimeText(const QString &text, SYSTEMTIME *pTime);
    int FindChannelSignal(int signalId, int linkKind, const QString &model, const QString &variant, int bitNo,
                          int channel);
    void LinearizeRing();
    // The start of a full ring that ends at now, for packets of packetMs.
    static SYSTEMTIME RingStartTime(SYSTEMTIME now, int packetMs);
    // The time of the sample at ring index i, of rings holding fill
    // samples whose newest is at newest (what a trend file is stamped with).
    SYSTEMTIME SampleTime(int i, int fill, int newest) const;
    void FlushAutoSave();
    void BeginAutoSaveSegment(uint32_t nPacket);

    // Trend files. Ring indices name positions of the rings, -1 the last
    // one; a range whose first index is above its last wraps. Segment
    // numbers are 1-based: segment 1 without rewrite creates the file, k
    // appends to a file of k - 1 segments, rewrite writes segment k again.
    int WriteTrendFile(int first, const QString &path, int segment, int last, int rewrite);
    // 1 valid, -100 .. -104 why not; keeps the file's segment count.
    int ValidateTrendFile(const QString &path);
    // 0 loaded; -1 refused with the tables unchanged (or reset, when a
    // channel's signal is not in the model tables); a code of
    // ValidateTrendFile.
    int ReadTrendFile(const QString &path, int segment);
    // As ReadTrendFile, without the validation and the magic test.
    int ReadTrendSegment(const QString &path, int segment);
    int WriteChannelSnapshot(const QString &path);
    int ReadChannelSnapshot(const QString &path);
    // Writes an auto-save segment as a new file of the auto-save folder;
    // the file's path, empty when it could not be written.
    static QString WriteAutoSaveFile(const tagOsciSegment &segment);
    // A path in the auto-save folder named from the local time now, which
    // no file has yet.
    static QString MakeAutoSaveFileName();
    // The name of the channel's drive: the project's drive it names, else
    // the drive part of its full name.
    static QString ChannelDriveName(const tagOsciChannel &channel);
    // The records in use in list order (list row, then record index): the
    // order of channels in files and exports.
    static std::vector<int> RecordsInListOrder();
    // The samples from first to last of every channel as CSV; 0 written, -1
    // refused or failed (nothing is left of a failed file).
    int ExportCsv(const QString &path, int mode, int first, int last, int flag);

    // The auto-save's file writer (the trend files supply it); without one
    // segments are only counted.
    void SetSegmentWriter(OsciSegmentWriter writer) { m_AutoSaver.SetWriter(std::move(writer)); }
    COsciAutoSaver &AutoSaver() { return m_AutoSaver; }
    // How FindChannelSignal tells the user of an id outside the table (a
    // message box on the user-interface thread); empty shows nothing.
    std::function<void(const QString &)> m_ShowMessage;

    // Copies of the three guarded counters, read together.
    void GetCounters(int *fillCount, int *span, int *newest);

    // Drawing (CTrendDraw.cpp, CTrendCurves.cpp); the surface is a window's
    // cached image, a printer page or a recording.
    void SetPlotRects(int l, int t, int r, int b, int cl, int ct, int cr, int cb);
    void DrawGrid(ITrendSurface *pDC);
    void DrawCurves(ITrendSurface *pDC);
    void DrawTimeLabels(ITrendSurface *pDC);
    // What DrawTimeLabels writes now: the span title, then the five times
    // from the right edge leftwards.
    QStringList TimeLabelTexts();
    // Where it writes them: the title's box and the strip of the times.
    RECT TimeTitleRect() const;
    RECT TimeLabelsRect() const;
    void DrawValueLabels(ITrendSurface *pDC);
    void DrawFrame(ITrendSurface *pDC);
    // mode 1: the chart was just drawn; 0: the cursors moved over it.
    void DrawCursors(ITrendSurface *pDC, int mode);
    void SetCursorOffsets(int a, int b, int recompute);
    static QString FormatSpanText(float seconds);
    void DrawLegend(ITrendSurface *pDC, int top);
    // The whole chart in drawing order: the area in the frame colour, time
    // labels, frame, value labels, the plot's background, grid, curves and
    // the cursors (mode 1).
    void DrawChart(ITrendSurface *pDC, const RECT &area);

    // Cursors, values and zoom (CTrendTexts.cpp, CTrendZoom.cpp). Texts are
    // empty where an index is -1, a sample empty or a value undefined.
    int PixelToSampleIndex(int x) const;
    int CursorASampleIndex() const;
    int CursorBSampleIndex() const;
    QString GetCursorAValueText(int record);
    QString GetCursorBValueText(int record);
    QString GetCursorDeltaText(int record);
    QString GetNewestValueText(int record);
    QString GetMaxText(int record);
    QString GetMinText(int record);
    QString GetCursorTimeDeltaText() const;
    QString GetChannelText(int record) const;
    QString GetChannelFullName(int record);
    QString GetDriveStateText(int record) const;
    QString GetDriveRunStatusText(int record) const;
    static QString StripLineBreaks(QString text, int direction);
    int ZoomToRect(int x1, int y1, int x2, int y2);
    void UndoZoom();
    QString GetValueAtPoint(int record, int x, int y);
    // The text of raw value v of a record: the one conversion of every
    // value text; empty when a divisor is 0 or a parameter is unknown.
    QString ChannelValueText(int record, int32_t v);
    // A sample as the number it stands for: signed exactly when the scale
    // is negative.
    static int32_t SignedSample(const tagOsciChannel &channel, int32_t sample);
    // The channel's value band: its zoom entry while zoomed, else its range.
    void ChannelBand(int record, int32_t *upper, int32_t *lower) const;

    mutable std::recursive_mutex m_Lock;
    RECT m_rcPlot{};
    RECT m_rcClient{};
    int m_nFillCount = 0;
    int m_nSegmentCount = 0;
    int m_nFileHeadNumber = 0;
    std::atomic<int> m_bPaused{0};
    POINT m_CursorLines[4]{};
    int m_nCursorB = -1;
    int m_nCursorA = -1;
    int m_bCursorBSelected = 0;
    int m_bCursorASelected = 1;
    int m_nCursorAIndex = 0;
    int m_nCursorBIndex = 0;
    float m_fCursorA = 0.0f;
    float m_fCursorB = 0.0f;
    int m_bDrawn = 0;
    int m_nPlotWidthPlus1 = 0;
    int m_nChannels = 0;
    std::atomic<int> m_bLive{0};
    int m_nSpan = 0;
    int m_nNewest = 0;
    SYSTEMTIME m_FileStartTime;
    SYSTEMTIME m_StartTime;
    // Writer of both: the user-interface thread; the receive thread reads
    // them when it hands an auto-save segment over.
    CRelaxed<int> m_nPacketMs{32};
    CRelaxed<float> m_fSpanSeconds{10.0f};
    int m_bZoomed = 0;
    RECT m_rcLeftMargin{};
    RECT m_rcRightMargin{};
    int m_bCursorsCoincide = 0;
    // The auto-save segment; m_SegmentLock guards these four and the
    // segment's start time (the intake of two links may meet here).
    std::mutex m_SegmentLock;
    int m_bSegmentOpen = 0;
    uint32_t m_nSegmentFirstPacket = 0;
    std::atomic<uint32_t> m_nLastPacket{0};
    uint32_t m_nSegmentNewest = 0; // newest packet of the open segment
    int m_nPacketsPerFile = OSCI_RING_PACKETS;
    SYSTEMTIME m_SegmentStartTime;
    COLORREF m_crText = OSCI_DEFAULT_TEXT;
    COLORREF m_crRuler = OSCI_DEFAULT_CURSOR;
    COLORREF m_crGrid = OSCI_DEFAULT_GRID;

private:
    int ReadTrend(const QString &path, int segment, bool requireMagic);
    int ApplyChannelBlock(const tagTrendChannelBlock &block);
    void ApplyFileTime(const QByteArray &timeText, int32_t packetMs);
    void AutoSaveStep(uint32_t nPacket);
    void SubmitSegment(uint32_t nLastPacket, bool waitForCopy);
    bool IsStale(const tagOsciChannel &channel, uint32_t nPacket) const;
    void StartPeaks(int channel, const tagEthernetOscilloBody &packet, uint32_t nPacket, bool split);
    void StoreSamples(int channel, const tagEthernetOscilloBody &packet, uint32_t nPacket, bool split);
    static uint32_t NewestCompletePacket(uint32_t nPacket, const COsciDriveStates &drives);
    void UpdateCounters(uint32_t newestPacket);

    COsciAutoSaver m_AutoSaver;

    // Drawing and cursor helpers.
    int SampleIndexFromRight(int fromRight) const;
    bool CursorsCrossed() const;
    int CursorIndex(bool cursorA);
    int LeftCursorIndex();
    int RightCursorIndex();
    QString SampleText(int record, int index);
    int64_t RightEdgeTime(int newest) const;
};
