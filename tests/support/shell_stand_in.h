#pragma once
// A stand-in shell for one test: registered while it lives, the previous shell back after it.
// Test programs without the shell's windows derive from it to answer the questions a test is
// about; everything else is answered as a program with no windows does.
#include "platform/qt/shell_interface.h"

#include <optional>

class ShellStandIn : public PortNoShell {
public:
    ShellStandIn() : previous_(PortRegisterShell(this)) {}
    ~ShellStandIn() override { PortRegisterShell(previous_); }
    ShellStandIn(const ShellStandIn&) = delete;
    ShellStandIn& operator=(const ShellStandIn&) = delete;

private:
    PortShell* previous_;
};

// A sketch view of a fixed client rectangle, for programs that have no views.
class ViewStandIn : public ShellStandIn {
public:
    explicit ViewStandIn(ShortRect rect) : rect_(rect) {}
    bool PortRefreshVisibleRect(SketchRecord*, ShortRect* rect) override {
        *rect = rect_;
        return true;
    }

private:
    ShortRect rect_;
};

// Receives the flushed update rectangles that views would take, for programs that have none.
class UpdateSinkStandIn : public ShellStandIn {
public:
    using Sink = void (*)(SketchRecord* sketch, const ShortRect& rect, bool paintNow);
    explicit UpdateSinkStandIn(Sink sink) : sink_(sink) {}
    void PortUpdateSketchViews(SketchRecord* sketch, const ShortRect& rect,
                               bool paintNow) override {
        sink_(sketch, rect, paintNow);
    }

private:
    Sink sink_;
};
