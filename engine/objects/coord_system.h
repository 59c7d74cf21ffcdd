#pragma once
// Coordinate systems and their grids: the kind that two axes define (origin, units, grid
// spacing and form), grid hits and snapping, making a whole system in one undoable step,
// showing and hiding it with its axes, changing the grid form with undo, and the engine side
// of plotting points.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;
struct StreamField;
struct DrawPort;

enum GridForm : uint32_t { GridFormPolar = 0, GridFormSquare = 1, GridFormRectangular = 2 };

// Kind data of kind 8.
struct CoordSystemData {
    double originX, originY;   // sketch position of the origin (the first axis's)
    double unitX, unitY;       // pixels per unit
    double spacingX, spacingY; // pixels between grid lines (or circles)
    uint32_t form;             // GridForm
    uint32_t wasMarked;        // handed the coordinate-system mark on when detached into undo
    uint32_t lastExists;
};

// Bits of the definition flags, from the selection.
enum GraphDefinitionFlag : int {
    GraphDefOrigin = 1,       // the first selected point is the origin
    GraphDefUnitLength = 2,   // a selected length gives the horizontal unit
    GraphDefVerticalUnit = 4, // the first selected non-point gives the vertical unit
    GraphDefUnitCircle = 8,   // the selected circle is the unit circle
    GraphDefUnitPoint = 16,   // the second selected point is the horizontal unit point
};

// An extent argument that gives none.
constexpr double kGraphNoExtent = -1;

CoordSystemData* CoordSystemDataOf(ObjectRecord* object);
const CoordSystemData* CoordSystemDataOf(const ObjectRecord* object);

// Kind and production routines.
int GridInit(ObjectRecord* system, void* form);
int GridCompute(ObjectRecord* system, ObjectRecord* const* parents);
void GridChooseSpacing(ObjectRecord* system);
bool GridHitTest(const ShortPoint* point, const ObjectRecord* system);
void GridPrintDraw(DrawPort* port, ObjectRecord* system, double scale);
// Chunk 2308: the form as u16; exactly 2 bytes. A form above 2 is unknown (9 read, 10 written
// in the handheld form).
int GridSerialize(StreamField* field);

// The ladder of grid spacings for one spacing (square and rectangular forms) and for a pair
// moving together (polar form), with the given limits. Non-finite or non-positive spacings are
// left alone.
void GridLadderSingle(double* spacing, double minimum);
void GridLadderPair(double* sx, double* sy, double minimumArea, double minimumSide);

// The system in the coordinate-system mark of the current sketch (only while it exists when
// asked), or none.
ObjectRecord* GraphMarkedSystem(bool existing);

// The nearest grid point of a coordinate system.
GeomPoint GridSnapPoint(const GeomPoint& point, const ObjectRecord* system);
// A coordinate system's origin and its pixels per unit along x and y; false when it is not an
// existing system.
bool CoordSystemFrame(const ObjectRecord* system, double* ox, double* oy, double* ux, double* uy);
ObjectRecord* GridOfObject(const ObjectRecord* object);

ObjectRecord* GraphCreateCoordSystem(int definitionFlags, int select, int undo, int form,
                                     double xExtent, double yExtent);
bool GraphIsShown(const ObjectRecord* system);
void GraphShowAxes(ObjectRecord* system, int show);
bool GridFormChange(ObjectRecord* system, int form, int testOnly);
void GridFormUndoApply(uint8_t* item);
void GraphParamsUndoSwap(uint8_t* item);

// The Plot Points request: what the dialog shows and edits.
struct PlotPointsRequest {
    int32_t rectangular;  // 1 (x, y), 0 (r, theta)
    double first, second; // x or r; y or theta in the sketch's angle unit
    int32_t previous;     // the previous choice
    int32_t plotNow;      // the Plot button was pressed
    ObjectRecord* edited; // the plotted point being edited, or none
};
// Fills the request for a new point or for editing the selected plotted point.
void PlotPointsPrepare(PlotPointsRequest* request, int edit);
bool PlotPointsChanged(PlotPointsRequest* request);
void PlotPointsApply(PlotPointsRequest* request);

void CoordSystemRegister();
