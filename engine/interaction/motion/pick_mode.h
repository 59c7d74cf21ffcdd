#pragma once
// Target highlighting (the object a dialog shows, made visible even when hidden) and pick mode
// (dialogs that take objects clicked in the sketch).
#include "engine/core/geometry.h"

struct ObjectRecord;

using PickFilterFn = bool (*)(ObjectRecord* object, void* context);
using PickAcceptFn = void (*)(ObjectRecord* object, void* context, int* out);
using PickRejectFn = void (*)(ObjectRecord* object, void* context, int* out);
// Told what lies under the pointer when it is not a candidate: a refused object or none.
using PickHoverFn = void (*)(ObjectRecord* object, void* context, int* out);

ObjectRecord* ObjHighlightTarget(ObjectRecord* object);
bool PickModeBegin(PickFilterFn filter, PickAcceptFn accept, PickRejectFn reject, void* context,
                   PickHoverFn hover = nullptr);
bool PickModeTrack(ShortPoint point);
int PickModeClick(ShortPoint point, int* out);
void PickModeCancel();
void PickModeEnd();
// Forgets an object that is going away (the sketch's objects are destroyed under a dialog).
void PickModeForget(const ObjectRecord* object);
