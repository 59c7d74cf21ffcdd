#pragma once
// The sketch view's cursors: which one a pointer state asks for, and the cursors themselves
// (the program's own bitmaps, compiled in, and a few of the system's shapes).
#include <QCursor>

enum ViewCursorId : int {
    ViewCursorArrow,       // the plain arrow
    ViewCursorOverObject,  // an arrow over something that can be dragged
    ViewCursorStretch,     // stretch a curve end
    ViewCursorPress,       // press an action button; also over the Iterate dialog's cells
    ViewCursorConstruct,   // the construction tools
    ViewCursorTextCaption, // text tool: make a caption
    ViewCursorTextLabel,   // text tool: show or hide a label
    ViewCursorOverLabel,   // drag a label
    ViewCursorScrollReady, // Alt held: ready to scroll
    ViewCursorScrolling,   // scrolling the window
    ViewCursorDarkArrow,   // Script View: over a line that names an object
    ViewCursorReorder,     // Script View: over a given that can be dragged to another place
    ViewCursorSystemIBeam,
    ViewCursorSystemSizeWE,
    ViewCursorSystemSizeNS,
    ViewCursorSystemWait,
    ViewCursorSystemArrow,
};

// The cursor for the engine's cursor kind; busy (the wait cursor is wanted) comes first, then a
// view whose sketch is not in front, or a held click that is being ignored, gets the arrow.
ViewCursorId ViewCursorFor(int cursorKind, bool busy, bool notFront, bool ignoringHeldClick);
const QCursor& ViewCursor(ViewCursorId id);
