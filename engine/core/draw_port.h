#pragma once
// The engine's handle on a drawing target: a view's canvas, a printer band or a picture being
// exported. The engine never looks inside; it hands the port to the kind routines and to the
// port functions, and the platform's canvas record (`ViewCanvas`) extends it.

struct DrawPort {
    // Set by the platform: the record really is a ViewCanvas (always so today; kept so that a
    // stray pointer is caught in debug builds).
    unsigned magic = 0;
};

struct ViewCanvas;

// The canvas behind a drawing port, and back (none for none).
ViewCanvas* PortCanvasOf(DrawPort* port);
DrawPort* PortDrawPortOf(ViewCanvas* canvas);
