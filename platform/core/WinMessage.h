// Window handles and window messages on top of Qt.
//
// A window handle names a registered message target (CMessageWnd). Handles are
// never reused, so a message for a destroyed window is dropped instead of
// reaching whatever window came after it.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <unordered_map>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using HWND = struct HWND__ *;

// A message parameter made of two 16-bit halves (a point, a size, a command
// id with its notification, a scroll code with its position).
constexpr std::uint32_t MakeWordPair(std::uint32_t low, std::uint32_t high)
{
    return (low & 0xFFFFu) | (high & 0xFFFFu) << 16;
}
constexpr std::uint16_t LowWord(std::uintptr_t v) { return std::uint16_t(v & 0xFFFFu); }
constexpr std::uint16_t HighWord(std::uintptr_t v) { return std::uint16_t((v >> 16) & 0xFFFFu); }

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
// The main frame's status-bar text: wParam 0 and lParam a const QString*, or
// wParam the idle prompt's id. Sent, never posted.
constexpr UINT WM_SETMESSAGESTRING = 0x0362;

// Head of every WM_NOTIFY record.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

class CMessageDispatcher;

// How a posted message of a number waits for its target's thread.
enum enPostMode {
    // Wakes the thread at once; every message unless its target says else.
    POST_AT_ONCE,
    // May wait up to the target's batch delay, so that the thread wakes once
    // for many; still delivered in posting order with all the others, and
    // at once with the first message that may not wait.
    POST_BATCHED,
    // Waits as a batched one; a post identical (number, wParam and lParam)
    // to one still waiting takes its place at the end of the queue, the
    // earlier one is not delivered. For notifications whose handler reads
    // the state they name and nothing else.
    POST_MERGED,
};

// Something that receives window messages. The messages are delivered on the
// thread of the owner object given at construction (the user-interface thread
// for widgets). Handlers are looked up by message number (the message map);
// derived classes may instead override WindowProc.
class CMessageWnd {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // owner: the Qt object whose thread receives the messages; null means the
    // application object (or the current thread when there is none).
    explicit CMessageWnd(QObject *owner = nullptr);
    virtual ~CMessageWnd();
    CMessageWnd(const CMessageWnd &) = delete;
    CMessageWnd &operator=(const CMessageWnd &) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    QObject *GetOwnerObject() const { return m_pOwner; }

    void SetMessageHandler(UINT message, Handler handler);
    void RemoveMessageHandler(UINT message);

    // Safe from any thread. Without a batch delay (the default) no message
    // waits, whatever its mode.
    void SetPostMode(UINT message, enPostMode mode);
    void SetBatchDelay(int ms);

    // Default: the handler of the message map, or 0 when there is none.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The target a handle names, or null for a null or destroyed handle.
    // Only safe on the target's own thread.
    static CMessageWnd *FromHandle(HWND hWnd);

private:
    friend class CMessageDispatcher;
    friend bool PostMessage(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);
    HWND m_hWnd = nullptr;
    QObject *m_pOwner = nullptr;
    CMessageDispatcher *m_pDispatcher = nullptr;
    std::unordered_map<UINT, Handler> m_Handlers;
};

// True while hWnd names a live target.
bool IsWindow(HWND hWnd);

// Queues the message for the target's thread; safe from any thread. Messages
// posted from one thread arrive in posting order (but for the merged ones,
// see enPostMode), and before a message the same thread sends afterwards. A
// null or dead handle drops the message and returns false.
bool PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the target's WindowProc and returns its result: directly on the
// target's thread, otherwise through its event loop while the caller waits.
// A null or dead handle (or one that dies before the call) gives 0.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// For whoever watches the event loop (a profile of the handlers): the
// message number a sent message's Qt event carries, 0 for any other event;
// whether an event delivers queued posted messages; and a function told of
// every message delivered to a window procedure from the queues, with the
// time its handling took (null: none, the default).
UINT MessageOfEvent(const QEvent *event);
bool IsPostedMessageDelivery(const QObject *receiver, const QEvent *event);
using PostedMessageObserver = void (*)(UINT message, double ms);
void SetPostedMessageObserver(PostedMessageObserver observer);

// The main frame and the window told when a tree-list has drawn its selection.
// They live here so that low layers (the model, the tree-list) can post to them.
extern HWND g_hMainWnd;
extern HWND g_hTreeListNotifyWnd;

// Posted (wParam 0, lParam 0) to g_hTreeListNotifyWnd while a tree-list paints
// its selected row.
constexpr UINT WM_TREELIST_SELECTION_DRAWN = WM_USER + 336;
