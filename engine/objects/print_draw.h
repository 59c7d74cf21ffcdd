#pragma once
// Print drawing of the geometric kinds and of pictures: the geometry mapped to the page being
// printed for the call, drawn by the kind's screen renderer, and put back.
struct DrawPort;
struct ObjectRecord;

void PointPrintDraw(DrawPort* port, ObjectRecord* point, double scale);
void StraightPrintDraw(DrawPort* port, ObjectRecord* object, double scale);
void AxisPrintDraw(DrawPort* port, ObjectRecord* axis, double scale);
// kind: the renderer's kind (circle or circle interior).
void CirclePrintDrawWith(DrawPort* port, ObjectRecord* circle, int kind);
void CirclePrintDraw(DrawPort* port, ObjectRecord* circle, double scale);
void CircleInteriorPrintDraw(DrawPort* port, ObjectRecord* circle, double scale);
void ArcPrintDraw(DrawPort* port, ObjectRecord* arc, double scale);
void PictureDrawPrinted(DrawPort* port, ObjectRecord* picture, double scale);

// The after-printing routine of the text-carrying kinds: the label laid out for the screen again.
void ObjRelayoutAfterPrint(ObjectRecord* object);
// Print drawing of the geometric kinds (registered at start-up).
void PrintKindsRegister();
