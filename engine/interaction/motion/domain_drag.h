#pragma once
// Dragging the arrowheads at the domain ends of a curve of points: the dragged end of the
// domain moves along the curve by the pointer's movement, the curve and its dependants follow,
// and the change is one "Resize Plot" step recorded when the drag starts.
#include "engine/core/geometry.h"

struct ObjectRecord;

// Half the side of the square around an end sample that hits it (edges included).
constexpr int kDomainEndHitSlop = 4;

bool LocusEndpointHit(const ObjectRecord* curve, ShortPoint point);
bool LocusEndpointDragBegin(ObjectRecord* curve, ShortPoint point);
void LocusEndpointDragMove(ShortPoint point);
void LocusEndpointDragEnd();
// Records the curve's present domain as an undo step; false when out of memory.
bool LocusEndpointsSave(ObjectRecord* curve);
// The drag's parameter per pixel (0 while no drag runs), for tests.
double LocusEndpointDragScale();
