/*
 * Shows one borderless window at a time, which a key, a click or the splash timer ends through
 * HideSplash. Render composes each frame from the stored picture and the current About text, so
 * painting changes neither. In About mode the timer starts an idle task instead: ScrollStep
 * advances the text and requests a repaint, which comes back to Render. The window pointer, the
 * task and its next tick are file-level variables shared by these steps.
 */
#include "shell/app/splash_wnd.h"

#include "engine/core/idle.h"
#include "engine/core/port.h"
#include "engine/interaction/about_box.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_style.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/port_text_device.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

namespace {
CSplashWnd* gInstance = nullptr;
bool gMayAppear = true;
// The scrolling task and its state.
IdleTask gScrollTask;
QRect gScrolled;
// Clock value from which the next scroll step is due, compared with PortClockNow in milliseconds.
uint64_t gNextTick = 0;

constexpr int kAboutMillis = 6000;
constexpr int kSplashMillis = 15000;
constexpr int kTickMillis = 30;
constexpr int kTextBandBottom = 168;
constexpr int kTextRightMargin = 20;
constexpr int kScrollLeft = 300;

// The picture: drawn here rather than shipped as a bitmap.
QImage MakePicture(bool deep) {
    QImage image(480, 220, QImage::Format_RGB32);
    QPainter p(&image);
    if (deep) {
        QLinearGradient g(0, 0, 0, 220);
        g.setColorAt(0, QColor(236, 242, 250));
        g.setColorAt(1, QColor(190, 206, 228));
        p.fillRect(image.rect(), g);
    } else {
        p.fillRect(image.rect(), QColor(0, 0, 128));
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(deep ? QColor(40, 80, 160) : Qt::white, 3);
    p.setPen(pen);
    // A small construction: a triangle with its circumcircle.
    const QPointF a(60, 170), b(230, 170), c(120, 60);
    p.drawPolygon(QPolygonF({a, b, c}));
    p.setPen(QPen(deep ? QColor(200, 60, 60) : Qt::yellow, 2));
    p.drawEllipse(QPointF(145, 136), 92, 92);
    p.setBrush(deep ? QColor(40, 80, 160) : Qt::white);
    for (const QPointF& v : {a, b, c})
        p.drawEllipse(v, 5, 5);
    return image;
}
} // namespace

void CSplashWnd::SetOptions(bool mayAppear) { gMayAppear = mayAppear; }
CSplashWnd* CSplashWnd::Instance() { return gInstance; }

void CSplashWnd::ShowSplash(QWidget* mainFrame, bool about) {
    if (!gMayAppear || gInstance) return;
    auto* w = new CSplashWnd(mainFrame, about);
    w->show();
    w->update();
}

CSplashWnd::CSplashWnd(QWidget* mainFrame, bool about)
    : QWidget(mainFrame, Qt::SplashScreen | Qt::FramelessWindowHint), about_(about) {
    gInstance = this;
    setAttribute(Qt::WA_DeleteOnClose);
    QScreen* screen =
        mainFrame && mainFrame->screen() ? mainFrame->screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, the gradient picture and black text are used; 8 bits or fewer select
    // the flat colours.
    deep_ = !screen || screen->depth() > 8;
    picture_ = MakePicture(deep_);
    setFixedSize(picture_.size());
    setCursor(Qt::ArrowCursor);
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    timerId_ = startTimer(about_ ? kAboutMillis : kSplashMillis);
    timerRunning_ = true;
    hasText_ = AboutCreate();
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd() {
    qApp->removeEventFilter(this);
    IdleTaskRemove(&gScrollTask);
    AboutFree();
    if (gInstance == this) gInstance = nullptr;
}

void CSplashWnd::HideSplash() {
    CSplashWnd* w = gInstance;
    if (!w) return;
    IdleTaskRemove(&gScrollTask);
    if (w->timerRunning_) w->killTimer(w->timerId_);
    w->timerRunning_ = false;
    // Cleared before hide: the event filter stays installed until the destructor runs, and without
    // an instance it lets those later events through.
    gInstance = nullptr;
    QWidget* main = w->parentWidget();
    w->hide();
    // Deferred because this may be running inside the window's own event filter or timer event.
    w->deleteLater();
    if (main) main->update();
}

// Only the press counts, title bars and window borders included; moves and releases pass untouched
// and leave the window up.
bool CSplashWnd::PreTranslateAppMessage(QObject* watched, QEvent* event) {
    CSplashWnd* w = gInstance;
    if (!w) return false;
    const QEvent::Type t = event->type();
    const bool press = t == QEvent::KeyPress || t == QEvent::MouseButtonPress ||
                       t == QEvent::NonClientAreaMouseButtonPress;
    if (!press) return false;
    const bool aimed = watched == w;
    HideSplash();
    return aimed;
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer && watched == this) return false;
    return PreTranslateAppMessage(watched, event);
}

void CSplashWnd::OnTimer() {
    if (!about_) {
        HideSplash();
        return;
    }
    if (timerRunning_) killTimer(timerId_);
    timerRunning_ = false;
    scrolling_ = true;
    // The picture is 480 by 220, so this is the 180-pixel strip from x = 300 to the right edge; a
    // tick repaints nothing else.
    gScrolled = QRect(kScrollLeft, 0, width() - kScrollLeft, height());
    gNextTick = PortClockNow() + kTickMillis;
    IdleTaskAdd(&gScrollTask, &CSplashWnd::ScrollStep, 0);
}

int CSplashWnd::ScrollStep(IdleTask*, int finish) {
    if (finish || !gInstance) return 0;
    const uint64_t now = PortClockNow();
    if (now >= gNextTick) {
        AboutTick();
        gInstance->update(gScrolled);
        // Counted from now, not from the missed time: a step due at 990 but run at 1000 puts the
        // next at 1030, so a delay causes no burst of catch-up steps.
        gNextTick = now + kTickMillis;
    }
    IdleNoteWaiting(gNextTick);
    return 1;
}

QImage CSplashWnd::Render() {
    // A fresh copy each time; drawing into picture_ would leave the text of earlier frames beneath
    // the new one.
    QImage image = picture_.copy();
    if (!hasText_) return image;
    QPainter painter(&image);
    PortDevice* device = PortDeviceNew(&painter);
    ViewCanvas record{};
    record.device = device;
    MfsPort port{};
    MfsPortInit(&port, &record, device, 0);
    MfsStyleInit(&port.style, 1);
    port.style.attr[MfsStyleFont] = 0;
    port.style.attr[MfsStyleSize] = 12;
    port.style.attr[MfsStyleLevel] = 0;
    const int16_t c = deep_ ? 1 : 256; // black, or white on a palette display
    port.style.attr[MfsStyleRed] = port.style.attr[MfsStyleGreen] = port.style.attr[MfsStyleBlue] =
        c;
    AboutPaintStep(&port, width() - kTextRightMargin, 0, kTextBandBottom);
    // The device was made on the painter, so it is freed while the painter is still active.
    PortDeviceFree(device);
    painter.end();
    return image;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    const QImage frame = Render();
    QPainter p(this);
    p.drawImage(0, 0, frame);
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) OnTimer();
}
