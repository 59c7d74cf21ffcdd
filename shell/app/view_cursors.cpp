/*
 * Works in two steps: ViewCursorFor turns the pointer state into an id, and ViewCursor turns an id
 * into a cursor that is made once and kept. Ids below ViewCursorSystemIBeam index the table of
 * compiled-in images and the rest stand for system shapes, so the order of the enum and that of
 * the table must change together.
 */
#include "shell/app/view_cursors.h"

#include "engine/interaction/motion/pointer_hints.h"

#include <QPixmap>
#include <array>
#include <memory>

namespace {
#include "resources/cursors/arrow.xpm"
#include "resources/cursors/arrow_dark.xpm"
#include "resources/cursors/arrow_label.xpm"
#include "resources/cursors/arrow_move.xpm"
#include "resources/cursors/arrow_reorder.xpm"
#include "resources/cursors/arrow_stretch.xpm"
#include "resources/cursors/crosshair.xpm"
#include "resources/cursors/hand_closed.xpm"
#include "resources/cursors/hand_label.xpm"
#include "resources/cursors/hand_open.xpm"
#include "resources/cursors/hand_press.xpm"
#include "resources/cursors/text_caption.xpm"

// An image compiled in as XPM text and its hot spot, the pixel that counts as the pointer's
// position.
struct Bitmap {
    const char* const* xpm;
    int hotX, hotY;
};
// By ViewCursorId, up to the system shapes; hot spots as in each image's header.
const Bitmap kBitmaps[] = {
    {kCursor_arrow, 1, 1},         {kCursor_arrow_move, 1, 1},  {kCursor_arrow_stretch, 1, 1},
    {kCursor_hand_press, 12, 1},   {kCursor_crosshair, 15, 15}, {kCursor_text_caption, 10, 13},
    {kCursor_hand_label, 12, 1},   {kCursor_arrow_label, 1, 1}, {kCursor_hand_open, 15, 15},
    {kCursor_hand_closed, 15, 15}, {kCursor_arrow_dark, 1, 1},  {kCursor_arrow_reorder, 1, 1},
};
constexpr int kBitmapCount = sizeof kBitmaps / sizeof kBitmaps[0];
// Catches an id added without an image, or the reverse, but not two entries in the wrong order:
// the 12 images must match ids 0 to 11 one by one.
static_assert(kBitmapCount == ViewCursorSystemIBeam);
} // namespace

// The flags override the kind: a text-edit kind gives the wait cursor when busy, the system arrow
// when not in front, and the I-beam otherwise. An unlisted kind falls back to the program's own
// arrow bitmap, not the system arrow.
ViewCursorId ViewCursorFor(int kind, bool busy, bool notFront, bool ignoringHeldClick) {
    if (busy) return ViewCursorSystemWait;
    if (notFront || ignoringHeldClick) return ViewCursorSystemArrow;
    switch (kind) {
    case CursorDefault:
    case CursorContextEmpty:
        return ViewCursorArrow;
    case CursorDraggable:
    case CursorContext:
        return ViewCursorOverObject;
    case CursorCurveEnd:
        return ViewCursorStretch;
    case CursorButton:
        return ViewCursorPress;
    case CursorToolPoint:
    case CursorToolObject:
    case CursorToolPath:
    case CursorToolIntersection:
        return ViewCursorConstruct;
    case CursorTextCreate:
        return ViewCursorTextCaption;
    case CursorTextLabel:
        return ViewCursorTextLabel;
    case CursorOverLabel:
        return ViewCursorOverLabel;
    case CursorTextEdit:
        return ViewCursorSystemIBeam;
    case CursorAltHeld:
        return ViewCursorScrollReady;
    case CursorScrolling:
        return ViewCursorScrolling;
    case CursorRescaleHorizontal:
        return ViewCursorSystemSizeWE;
    case CursorRescaleVertical:
        return ViewCursorSystemSizeNS;
    default:
        return ViewCursorArrow;
    }
}

// The reference stays valid until the program's statics are destroyed, as a filled slot is not
// replaced. The id is used as an index unchecked and must be one of the enum's values, 0 to 16.
const QCursor& ViewCursor(ViewCursorId id) {
    // Made on first use: pixmaps need the application to exist.
    static std::array<std::unique_ptr<QCursor>, ViewCursorSystemArrow + 1> cursors;
    auto& c = cursors[id];
    if (!c) {
        switch (id) {
        case ViewCursorSystemIBeam:
            c = std::make_unique<QCursor>(Qt::IBeamCursor);
            break;
        case ViewCursorSystemSizeWE:
            c = std::make_unique<QCursor>(Qt::SizeHorCursor);
            break;
        case ViewCursorSystemSizeNS:
            c = std::make_unique<QCursor>(Qt::SizeVerCursor);
            break;
        case ViewCursorSystemWait:
            c = std::make_unique<QCursor>(Qt::WaitCursor);
            break;
        case ViewCursorSystemArrow:
            c = std::make_unique<QCursor>(Qt::ArrowCursor);
            break;
        default: {
            const Bitmap& b = kBitmaps[id];
            c = std::make_unique<QCursor>(QPixmap(b.xpm), b.hotX, b.hotY);
            break;
        }
        }
    }
    return *c;
}
