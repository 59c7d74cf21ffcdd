#pragma once
// Pointer hit-testing and mouse tracking in the current sketch: which object lies under the
// pointer, what a press on it means for the current tool, and the tracking machine that runs
// until the button is released. The view converts device points to sketch points and makes its
// sketch current before each call.
#include "engine/core/geometry.h"
#include "engine/core/idle.h"
#include "engine/core/port.h"
#include "engine/core/ptr_pool.h"

#include <cstdint>

struct ObjectRecord;

// The modifier byte passed with every pointer call.
enum PointerModifiers : uint8_t {
    PointerShift = 3,     // bits 0 and 1; bit 1 extends the selection
    PointerShiftTool = 1, // bit 0, handed to construction tools as their second modifier
    PointerExtend = 2,
    PointerContext = 4,
    PointerDoubleClick = 8,
    PointerAlt = 16,
};

// What the first object under the pointer offers.
enum HitClass : uint8_t {
    HitPath = 1,
    HitIntersection = 2,
    HitButton = 4,
    HitLabel = 8,
    HitDomainEnd = 16,
    HitAxisTick = 32,
    HitPictureHandle = 64,
    HitCaptionWidth = 128,
};

enum MouseState : int {
    MouseIdle = 0,
    MousePressed = 1,
    MouseDragging = 2,
    MouseButtonPress = 3,
    MouseLabelDrag = 4,
    MouseMarquee = 5,
    MouseScrolling = 6,
    MouseDomainEndDrag = 7,
    MousePictureResize = 8,
    MouseToolApplying = 9,
    MouseTextPressed = 10,
    MouseCaptionBox = 11,
    MouseCaptionWidth = 12,
};

// The point that stands for none.
constexpr ShortPoint kPointerNoPoint = {-32767, -32767};
// Milliseconds and pixels after which a press becomes a drag.
constexpr int kPointerDragDelay = 500;
constexpr int kPointerDragSlop = 6;
// Pixels a construction tool waits for after a click.
constexpr int kToolMoveSlop = 7;
// Pixels within which intersections snap.
constexpr int kIntersectionSnap = 3;

struct IntersectionSnap {
    ObjectRecord* first = nullptr;
    ObjectRecord* second = nullptr;
    int production = 0;
    double x = 0, y = 0;
};

enum PressPendingKind : int {
    PressPendingNone = 0,
    PressPendingMergedText = 1,
    PressPendingAxisFixed = 2,
    PressPendingAnalyticText = 3,
};

// The one record of the tracking machine.
struct MouseTrack {
    int state = MouseIdle;
    bool buttonHeld = false;
    int stateBeforeScroll = MouseIdle;
    ShortPoint current = kPointerNoPoint;
    uint8_t modifiers = 0;
    int toolKind = 0;
    uint32_t frameCount = 0;
    bool reported = false;
    ShortPoint press = kPointerNoPoint;
    PortDeadline dragDeadline = 0;
    ObjectRecord* tracked = nullptr;
    ObjectRecord* pressed = nullptr;
    ObjectRecord* selectedUnder = nullptr;
    // The sketch pressed in and its structure then: a press whose objects may have gone since
    // (another sketch current, objects made or deleted) does not become a drag.
    const SketchRecord* pressSketch = nullptr;
    uint32_t pressStructure = 0;
    bool shiftAtPress = false;
    ObjectRecord* rescaledAxis = nullptr;
    ObjectRecord* rescaledSystem = nullptr;
    ShortRect box = kShortRectEmpty;
    PtrList savedSelection = 0;
    PaintOverlay overlay;
    bool overlayOn = false;
    ShortPoint toolAnchor = kPointerNoPoint;
    bool toolHoldOff = false;
    bool doubleClickUndid = false;
};
extern MouseTrack Mouse;
extern int PressPending;
// What the previous press left: each press sets it aside before clearing PressPending.
extern int PressPendingBefore;

// ---- entry points of the view -----------------------------------------------------------------

void PointerMouseMove(uint8_t modifiers, ShortPoint point);
void PointerMouseDown(uint8_t modifiers, ShortPoint point);
void MouseTrackUp(uint8_t modifiers, ShortPoint point);
void MouseDoubleClick(uint8_t modifiers, ShortPoint point);
int MouseGetState(bool* buttonHeld);
// A press is being tracked (other than a tool application's).
bool MouseTracking();
void MouseSetState(int state);
// The next move report is handled whatever it repeats.
void MouseResetAnchor();

// ---- services ---------------------------------------------------------------------------------

ObjectRecord* PointerHitTest(ShortPoint point, ObjectRecord** selectedUnder,
                             bool includeUnselectable, uint8_t* hitClass);
IntersectionSnap PointerSnapState(ObjectRecord** first, ObjectRecord** second, int* production,
                                  GeomPoint* point);

// Internal steps that the hint and double-click code share.
void MouseTrackMove();
void PointerToolPress(uint8_t modifiers, ShortPoint point);
void PointerToolMove(uint8_t modifiers, ShortPoint point);
void PointerClickObject(ShortPoint point, bool doubleClick);

// The caption a finished caption box makes: where, how wide (0 no wrapping) and how high.
void PointerCaptionFromBox(const ShortRect& box, ShortPoint* at, int* width, int* height);
