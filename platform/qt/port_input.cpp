// Pending input taken out of the queue by loops that do not return to the event loop.
#include "engine/core/port.h"
#include "platform/qt/port_pump.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Swallows the presses asked for, and the releases that belong to them, while it is installed.
class InterruptFilter : public QObject {
public:
    explicit InterruptFilter(int what) : what_(what) {}
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const bool escape = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
            if ((what_ & PortInterruptKeyPress) || (escape && (what_ & PortInterruptEscape))) {
                seen = true;
                keyTaken_ = true;
                return true;
            }
            return false;
        }
        case QEvent::KeyRelease:
            return keyTaken_;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (what_ & PortInterruptMouseClick) {
                seen = true;
                mouseTaken_ = true;
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            return mouseTaken_;
        default:
            return false;
        }
    }

private:
    int what_;
    bool keyTaken_ = false, mouseTaken_ = false;
};

} // namespace

bool PortUserInterrupted(int what) {
    if (!qApp || !what) return false;
    // The loop goes on with its sketch after the pass: nothing during it may close or switch
    // what it works on. Should its sketch go all the same, the loop is told to stop.
    PortWorkPass pass;
    InterruptFilter filter(what);
    qApp->installEventFilter(&filter);
    // Input reaches the application only through the event dispatcher, which also delivers
    // what is due meanwhile (the engine pump does not run inside itself).
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(&filter);
    return filter.seen || pass.SketchGone();
}
