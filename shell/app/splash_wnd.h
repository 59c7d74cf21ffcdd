#pragma once
// The start-up splash screen and the About box: one borderless window with a picture and the
// About text drawn over it. The splash goes after 15 seconds; the About box stays still for 6
// and then scrolls its credit pages upward until closed. Any key or click closes it.
#include "engine/core/idle.h"

#include <QImage>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // Whether the window may appear at all.
    static void SetOptions(bool mayAppear);
    // Nothing when it may not appear or one is shown already.
    static void ShowSplash(QWidget* mainFrame, bool about);
    // Called first for every event of the application: a key or a click hides the window;
    // the event is consumed only when it was aimed at the window itself.
    static bool PreTranslateAppMessage(QObject* watched, QEvent* event);
    static void HideSplash();
    static CSplashWnd* Instance();

    bool IsAbout() const { return about_; }
    bool Scrolling() const { return scrolling_; }
    bool HasAboutText() const { return hasText_; }
    // The timer's end, as its expiry would do it (tests).
    void OnTimer();
    // The picture with the text as the window shows it now.
    QImage Render();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWnd(QWidget* mainFrame, bool about);
    ~CSplashWnd() override;
    static int ScrollStep(IdleTask* task, int finish);

    QImage picture_;
    bool about_;
    bool timerRunning_ = false;
    bool scrolling_ = false;
    bool hasText_ = false;
    bool deep_ = true; // more than 8 bits per pixel
    int timerId_ = 0;
};
