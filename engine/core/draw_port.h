#pragma once
// The engine's handle on a drawing target: a view's canvas, a printer band or a picture being
// exported. Kind routines get one; formatted text draws through its ViewCanvas part. The
// platform's canvas record extends it with its buffers and drawing state.
#include "engine/core/port.h"

struct DrawPort : ViewCanvas {
    unsigned magic = 0; // set by the platform's canvas record, checked in debug builds
};
