#pragma once
// Pictures on the page: their drawing through an off-screen image ANDed onto the sketch (white
// parts let it show through, dimming dithers), the empty-picture placeholder, frame and
// handles; and the images behind them: a packed bitmap decoded, an enhanced metafile played
// through libemf2svg and Qt's SVG renderer.
#include "engine/core/geometry.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

struct DrawPort;
struct ObjectRecord;
struct PortPicture;

void RenderPicture(DrawPort* port, ObjectRecord* object);
void RenderPictureHighlight(DrawPort* port, ObjectRecord* object);
void RenderPicturePrint(DrawPort* port, ObjectRecord* object, double scale);
void RenderPictureRegister();

// Drops the kept screen images of a picture's block (before the block is freed).
void PictureCacheForget(const void* block);

// The 8 x 8 dither of a dimming level (0..20): bit x of row y set where the sketch shows.
void DitherPattern(int dim, uint8_t rows[8]);

// True when the bytes are an enhanced metafile whose header and every record fit them.
bool EmfIsValid(const uint8_t* data, size_t size);
// The frame of an enhanced metafile's header in 0.01 mm; false when it is not one.
bool EmfFrame(const uint8_t* data, size_t size, ShortRect* frame);
// The picture drawn into a w x h image on white (a null image when it has nothing to draw).
QImage PicturePlay(const PortPicture& picture, int w, int h);
