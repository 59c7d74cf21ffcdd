#pragma once
// Pictures of a rectangle of the current sketch as enhanced or Windows metafiles: the frame and
// scale, the rendering as a printed page through the paint walk, the files of the Save As types,
// and the group comments around each object.
#include "engine/core/geometry.h"
#include "platform/qt/metafile/metafile_device.h"

#include <QByteArray>

struct DrawPort;

struct MetafileFrame {
    int scale;         // the clipboard image scale, lowered until 16-bit extents fit
    int width, height; // device units: the rectangle's size times the scale
    DrawRect frame;    // 0.01 mm
    int unitsPerInch;  // the screen resolution the frame is measured at
};

// False when there is no current sketch or the rectangle cannot be held in 16-bit extents at
// any scale.
bool PortMetafileFrame(const ShortRect& rect, bool enhanced, MetafileFrame* out);
// The picture's bytes (a Windows metafile without its placeable header); empty on failure.
QByteArray PortRenderMetafile(const ShortRect& rect, MetafileKind kind, MetafileFrame* frame);
// A Windows metafile of the rectangle behind its placeable header, which gives its size and
// resolution: the picture of the clipboard and of the metafile file type. Empty on failure.
QByteArray PortMakeMetafilePict(const ShortRect& rect);
// Group comments while a sketch is painted into an enhanced metafile; nothing otherwise.
void MetafileBeginGroup(DrawPort* port, const ShortRect* bounds);
void MetafileEndGroup(DrawPort* port);
