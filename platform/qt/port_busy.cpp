// The busy tracker: a wait cursor after half a second, a progress window with a cancel button
// after a second. Unattended, it shows nothing and cancels only when a test asks.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/interaction/commands/prompt.h"
#include "platform/qt/busy_record.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstring>
#include <new>

// One tracked operation: PortBeginBusy allocates it, PortPollBusy advances it and PortEndBusy
// deletes it. The cancelled flag is never reset, so once a poll has answered 0 the later ones do
// too.
struct BusyTracker {
    QElapsedTimer clock;
    int messageItem = 0;
    int range = 0;
    bool progressWindow = false;
    bool cursorShown = false;
    bool cancelled = false;
    int polls = 0;
    int cancelAtPoll = 0;
    int lastPosition = -1;
    bool positionFell = false;
    PortProgressWindow* dialog = nullptr;
    bool windowTried = false;
    // The status line names the operation once it has taken half a second.
    PromptSource status;
    bool statusShown = false;
};

namespace {
constexpr int kBusyList = 19;
constexpr qint64 kCursorDelayMs = 500;
constexpr qint64 kWindowDelayMs = 1000;
int gCancelAtPoll = 0;
int gWindowAfter = -1;
PortBusyRecord gLastEnded;
int gWaitCursors = 0; // trackers showing the wait cursor
} // namespace

bool PortWaitCursorWanted() { return gWaitCursors > 0; }

const PortBusyRecord& PortBusyLastEnded() { return gLastEnded; }

// The count is copied into a tracker when it begins, so a change reaches only operations started
// afterwards. Zero or less turns the forced cancel off.
void PortBusyCancelAtPoll(int n) { gCancelAtPoll = n; }

void PortBusyWindowAfter(int milliseconds) { gWindowAfter = milliseconds; }

bool PortBeginBusy(int messageItem, int range, bool progressWindow, BusyTracker** out) {
    auto* t = new (std::nothrow) BusyTracker;
    if (!t) {
        *out = nullptr;
        return false;
    }
    t->clock.start();
    t->messageItem = messageItem;
    t->range = range;
    t->progressWindow = progressWindow;
    t->cancelAtPoll = gCancelAtPoll;
    // The continue flag is shared by all operations; without this reset, a Cancel pressed in an
    // earlier one would stop this one too.
    PortSetProgressContinue(true);
    *out = t;
    return true;
}

int PortPollBusy(int position, BusyTracker* t) {
    // Without a tracker the answer is 1, carry on, so an operation whose PortBeginBusy failed
    // still runs to its end.
    if (!t) return 1;
    ++t->polls;
    // The last position starts at -1, so a first poll at 0 is no fall; 3 followed by 2 is.
    if (position < t->lastPosition) t->positionFell = true;
    t->lastPosition = position;
    // With a count of 3, polls one and two go on and the third returns 0, before any cursor or
    // window work.
    if (t->cancelAtPoll > 0 && t->polls >= t->cancelAtPoll) t->cancelled = true;
    if (t->cancelled) return 0;
    qint64 elapsed = t->clock.elapsed();
    if (elapsed >= kCursorDelayMs && !t->statusShown) {
        t->statusShown = true;
        t->status.key = uint32_t(t->messageItem);
        // The lambda captures nothing and finds its list item through the source's key. The text
        // goes out in a block of its own because the message buffer ends with the call.
        t->status.callback = [](char** text, PromptSource* source) {
            char message[256];
            const int n = PortLoadListString(kBusyList, int(source->key), message);
            *text = static_cast<char*>(MemAlloc(size_t(n) + 1, 0));
            if (*text) std::memcpy(*text, message, size_t(n) + 1);
        };
        PromptSet(&t->status, 1);
    }
    // Unattended, no cursor or window: nothing a test cannot see through the records.
    const bool windowAsked = gWindowAfter >= 0;
    if (PortIsUnattended() && !windowAsked) return 1;
    // A test's delay replaces the usual second, and 0 makes the window due at the first poll.
    const qint64 windowDelay = windowAsked ? gWindowAfter : kWindowDelayMs;

    if (!PortIsUnattended() && elapsed >= kCursorDelayMs && !t->cursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        t->cursorShown = true;
        ++gWaitCursors;
    }
    if (t->progressWindow && elapsed >= windowDelay && !t->windowTried) {
        // Marked before the attempt, so a window that fails to open is not tried again at every
        // poll.
        t->windowTried = true;
        char message[256];
        PortLoadListString(kBusyList, t->messageItem, message);
        // The wait cursor would hide that the window's Cancel can be pressed.
        if (t->cursorShown) {
            QApplication::restoreOverrideCursor();
            --gWaitCursors;
            t->cursorShown = false;
        }
        PortOpenProgress(&t->dialog, message, t->range, true);
        return 1;
    }
    if (t->dialog) {
        PortSetProgress(t->dialog, position < t->range ? position : t->range);
        // PortSetProgress lets events through, so a Cancel pressed during that call is seen here,
        // in the same poll.
        if (!PortProgressContinue()) t->cancelled = true;
    }
    return t->cancelled ? 0 : 1;
}

void PortEndBusy(BusyTracker* t) {
    if (!t) return;
    // The record is a copy, taken while the tracker still exists; PortBusyLastEnded reads it
    // afterwards.
    gLastEnded = {t->messageItem, t->range, t->polls, t->lastPosition, t->positionFell};
    PortCloseProgress(t->dialog);
    // The prompt source lives inside the tracker, so it must be withdrawn before the delete. If
    // another source is current, it is left alone.
    if (t->statusShown && PromptCurrent() == &t->status) PromptClear(1);
    if (t->cursorShown) {
        QApplication::restoreOverrideCursor();
        --gWaitCursors;
    }
    delete t;
}
