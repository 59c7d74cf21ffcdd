#pragma once
// Per-target motion settings of animate buttons: one MotionSpec per target in the button's
// parameter block, built from the selection, applied to the default controllers each time the
// button runs, exchanged with the Animate page and described in words.
#include "engine/core/port.h"
#include "engine/objects/motion_spec_record.h"

#include <cstdint>

struct ObjectRecord;
struct MotionController;

// The targets and specs of a new animate button (MemAlloc arrays, freed by the caller); the
// count, 0 when there are none.
int MotionSpecsForSelection(ObjectRecord* chain, ObjectRecord*** targets, MotionSpec** specs);
void MotionSpecFromParam(MotionSpec* spec, ObjectRecord* parameter);
void MotionSpecRefreshUnits(ObjectRecord* button);
// Applies the stored settings to a chain of default controllers.
void MotionApplyButtonSpecs(MotionController* controllers, ObjectRecord* const* targets,
                            const MotionSpec* specs, int count);
void MotionSpecApply(const MotionSpec* spec, MotionController* controller);

// The Animate page: items 0 the list of motion settings (a pointer list holding the records'
// bytes), 1 the index last loaded, 2 the targets, 3 the mask, 4 the index shown (1-based,
// maximum the count), 5 direction, 6 speed choice, 7 custom speed, 8 once only, 9 discrete,
// 10 change, 11 seconds, 12 low, 13 high. Returns 1 when the page must be redrawn.
int MotionSpecSync(PropertyItem* items);
// The description of target index (1-based) into buffer; returns its length.
int MotionSpecDescribe(PropertyItem* items, int index, char* buffer, int size);
// The mask of the page's controls for a target under a spec.
uint32_t MotionSpecMask(ObjectRecord* target, const MotionSpec* spec);
