#pragma once
// Marks: the transformation's marked elements in 21 slots with groups and families, and six
// multi-marks that commands put on any number of objects.
#include <cstdint>

struct ObjectRecord;
struct MarksArea;

enum MarkSlotNumber : int {
    MarkSlotCenter = 0,
    MarkSlotMirror = 1,
    MarkSlotVector = 2,
    MarkSlotVectorFrom = 3,
    MarkSlotVectorTo = 4,
    MarkSlotAngle = 5,
    MarkSlotAnglePoint1 = 6,
    MarkSlotAngleVertex = 7,
    MarkSlotAnglePoint3 = 8,
    MarkSlotAngleValue = 9,
    MarkSlotScaleFactor = 10,
    MarkSlotSegmentRatio = 11,
    MarkSlotRatioSegment1 = 12,
    MarkSlotRatioSegment2 = 13,
    MarkSlotPointRatio = 14,
    MarkSlotRatioPoint1 = 15,
    MarkSlotRatioPoint2 = 16,
    MarkSlotRatioPoint3 = 17,
    MarkSlotDistance1 = 18,
    MarkSlotDistance2 = 19,
    MarkSlotCoordSystem = 20,
    MarkTempMerge = 21,
    MarkTempCalcValue = 22,
    MarkTempLabel = 23,
    MarkTempCalcNew = 24,
    MarkTempIterate = 25,
    MarkTempScript = 26,
};

enum MarkSlotFlag : int {
    MarkGroupFirst = 1,
    MarkHoldsObject = 2,
    MarkGroupLast = 4,
    MarkFamilyAngle = 8,
    MarkFamilyScale = 16,
};

enum MarkState : int { MarkEmpty = 0, MarkDetachedDelete = 1, MarkDetachedUndo = 2, MarkSet3 = 3 };

struct MarkSlotDef {
    int32_t requiredType; // 0 for group heads
    int32_t flags;
};
extern const MarkSlotDef MarkSlotTable[21];

constexpr uint32_t kMarkOccupiesSlot = 0x8000;

int MarkSet(int n, ObjectRecord* object, int feedback);
void MarkClear(MarksArea* marks, int n, ObjectRecord* object);
void MarkClearAll(int n);
int MarkGet(int n);
bool MarkTestBit(int n, const ObjectRecord* object);
bool MarkSlotIsGroupEnd(int n);
bool MarkIsSet(int n);
// change: 0 destroyed, 1 or 2 detached into undo, 3 added to or restored into the sketch.
void MarkObjectChanged(ObjectRecord* object, int change);

// A coordinate system of the sketch: the marked one, else the first shown, else the last
// hidden one. With create, a hidden one is shown and marked with feedback, and when there is
// none a new one is made and marked; created tells whether anything was shown or made.
ObjectRecord* MarkFindCoordSystem(int unitKind, int create, int* created, double range1,
                                  double range2);
// The point transformations turn about: the marked centre, else the marked coordinate system's
// origin or a marked angle's or ratio's point, else the point nearest the middle of the
// window, else a new free point there. It is shown and marked as centre.
ObjectRecord* MarkFindOrigin(int preference);
// The marked mirror, else the straight object or axis nearest the middle of the window
// (shown and marked); none when the sketch has none.
ObjectRecord* MarkFindMirror();
