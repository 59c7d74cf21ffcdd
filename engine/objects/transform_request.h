#pragma once
// The engine side of the Translate, Rotate, Dilate and Reflect commands: the dialogs' request
// record and its defaults and units, the choice of the image production, the order of marked
// parents and fixed values a new image is built from, the creation of the images, the live
// preview while a dialog is open, picking marks in the sketch, and the texts that show marks.
#include "engine/core/port.h"
#include "engine/core/ptr_pool.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;

// Items of the request (the current sketch's transformRequest).
enum TransformItem : int {
    TransformItemDialog = 0,         // 0 Translate, 1 Rotate, 2 Dilate
    TransformItemMode = 1,           // 0 polar, 1 rectangular, 2 marked vector
    TransformItemAngleMarked = 2,    // the polar angle is marked
    TransformItemAngle = 3,          // polar angle
    TransformItemDistanceMarked = 4, // horizontal (or polar) distance is marked
    TransformItemVerticalMarked = 5,
    TransformItemDistance = 6,
    TransformItemVertical = 7,
    TransformItemRotateMarked = 8,
    TransformItemRotateAngle = 9,
    TransformItemRatioMarked = 10,
    TransformItemNumerator = 11,
    TransformItemDenominator = 12,
    TransformItemLive = 13, // the dialog is open and previews
};

enum TransformType : int {
    TransformTranslate = 0,
    TransformRotate = 1,
    TransformDilate = 2,
    TransformReflect = 3,
};

// What one creation builds: the production, its marked parents (parents - 1) and its block.
struct TransformOrder {
    PtrList parents = 0;
    PtrList block = 0;
    int production = -1;
    int parentCount = 0;
    int blockWords = 0;
    int preview = 0;
    PtrList selection = 0; // while the images are made: the selected objects, oldest first
};

// The current sketch's request; null without a current sketch.
PropertyItem* TransformCurrentRequest();
void TransformDefaults(PropertyItem* request);
int TransformGetMode();
void TransformSetMode(int mode);
// Keeps the request's marked choices in line with the mark slots (a hook of the marks).
void TransformSetMarkState(int slot, int state);
// Between internal units (radians, pixels) and the sketch's units.
void TransformUnits(int type, PropertyItem* request, int intoSketchUnits);

// The production for the dialog's choices; -1 when the choices name none.
int TransformChooseProduction(const PropertyItem* request);
// Fills the order for order->production from the marks and the request; 1 on success. Unless
// previewing, problems are told and doubts asked. On failure the lists are freed.
int TransformBuildRequest(const PropertyItem* request, TransformOrder* order, int preview);
void TransformOrderFree(TransformOrder* order);
// One image per selected object as one undoable step (a preview's too); 1 when any was made.
// The order's lists are freed.
int TransformCreateImages(TransformOrder* order);
// The image of selected object index (an existing object for the vector's start, the centre
// and the mirror); flags receives the construction result code.
ObjectRecord* TransformImageOf(TransformOrder* order, int index, int* flags);

// The dialog's context: the selection when it opened and the preview under way.
bool TransformContextOpen();
void TransformContextClose();
// The apply callback of the dialogs: takes back the preview and, while the dialog is open,
// previews the request again. Returns 1 (the dialog reloads).
int TransformPreview(void* request);

// Pick mode during a dialog.
bool TransformPickFilter(ObjectRecord* candidate, void* request);
void TransformPickAccept(ObjectRecord* candidate, void* request, int* out);
// Applies the accepted object to the marks and the request and previews again; 1.
int TransformPickApply(void* request);

// The formatted text of a kind of mark for the dialogs (1, 2 vector head and tail, 3 angle,
// 4 ratio, 5, 6 distances, 7 centre, 8 a plot's variable with request[0] holding the object);
// null when nothing of the kind is marked.
MfsNode* TransformMarkText(int type, const PropertyItem* request);

// Installs the request's hooks of the marks and sketches. Run at start-up.
void TransformRequestRegister();
