#pragma once
// Pictures: images pasted from the clipboard into a sketch, free (moved and resized by either
// corner) or anchored to one point (top-left) or two (spanning them). The image itself belongs
// to the port; this module keeps the sizes, anchoring, resize interaction and its undo item.
#include "engine/core/geometry.h"
#include "engine/core/port.h"

#include <cstdint>

struct ObjectRecord;
struct StreamField;

struct PictureData {
    int16_t width;
    int16_t height;
    int16_t naturalWidth;
    int16_t naturalHeight;
    PortPicture picture;
};

PictureData* PictureDataOf(ObjectRecord* object);
const PictureData* PictureDataOf(const ObjectRecord* object);

// Paste with no constructions on the clipboard: a picture anchored by the selection.
int PicturePaste();
// A picture object of production 0, 86 or 87 by the anchor count (0..2); none on failure.
ObjectRecord* PictureCreateAnchored(ObjectRecord* const* anchors, int count);

int PictureInit(ObjectRecord* object, void* initData);
void PictureDestroy(ObjectRecord* object);
// The kind record: four s32 (width, height, natural width, natural height), kept as s16.
int PictureSerialize(StreamField* field);
int PictureComputeOneAnchor(ObjectRecord* object, ObjectRecord* const* parents);
int PictureComputeTwoAnchors(ObjectRecord* object, ObjectRecord* const* parents);

// Handle rectangles {left, top, right, bottom}, corners inclusive.
bool PictureTopLeftHandle(const ObjectRecord* object, ShortRect* rect);
bool PictureBottomRightHandle(const ObjectRecord* object, ShortRect* rect);
void PictureHandleClip(const ObjectRecord* object, ShortRect* rect);
enum PictureCorner : int {
    PictureCornerNone = 0,
    PictureCornerTopLeft = 1,
    PictureCornerBottomRight = 2
};
bool PictureHandleHit(const ObjectRecord* object, ShortPoint point, int* which);
bool PictureHandleAt(const ObjectRecord* object, ShortPoint point);

bool PictureResizeBegin(ObjectRecord* object, ShortPoint point);
void PictureResizeMove(ShortPoint point, bool proportional);
void PictureResizeEnd();

// The image of source copied into target (none left in target on failure).
void PictureCopyData(ObjectRecord* target, ObjectRecord* source);

void PictureRegister();
