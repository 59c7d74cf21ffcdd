#pragma once
// The kind table: one row per object kind, holding the numbers and the routines through which
// all generic code dispatches (drawing, hit testing, kind data, state transfer, transforming).
//
// The numbers are constant. The routine slots are filled at engine start-up by the modules
// that own the routines (`KindRegister`); a slot that the kind has but nobody has filled yet
// is null, and the dispatch helpers below assert on it in debug builds.
#include <array>
#include <cstdint>

struct ObjectRecord;
struct DrawPort;
struct StreamField;
struct TransformParams;
struct ShortRect;
struct ShortPoint;
struct TextProvider;
struct MfsWriteOptions;

// The formatted-text interface of a kind (kind row word 26).
struct TextKindInterface {
    int16_t* (*styleAddress)(ObjectRecord* object);
    int (*write)(ObjectRecord* object, MfsWriteOptions* options);
    void (*setStyle)(ObjectRecord* object, const int16_t* style);
    // 1 when the text must be refreshed after labels change (flag 0: a label changed; 1 and
    // 2: while propagating to children).
    int (*dependsOnLabels)(ObjectRecord* object, int flag);
    void (*refresh)(ObjectRecord* object);
};

enum KindNumber : int {
    KindText = 0,
    KindPoint = 1,
    KindStraight = 2,
    KindCircle = 3,
    KindPolygon = 4,
    KindCircleInterior = 5,
    KindSampledCurve = 6,
    KindMeasure = 7,
    KindCoordSystem = 8,
    KindAxis = 9,
    KindButton = 10,
    KindCalc = 11,
    KindArc = 12,
    KindArcInterior = 13,
    KindIterRule = 14,
    KindIterImage = 15,
    KindPicture = 16,
    KindDataTable = 17,
    KindCount = 18,
    KindUnknown = 19,       // what an unrecognised stored kind code gives
    KindOfFirstParent = 20, // production placeholder: the image kind of the first parent's kind
};

// Rows of the shape family table.
enum ShapeFamily : int {
    FamilyPoints = 0,
    FamilyStraight = 1,
    FamilyCircles = 2,
    FamilyPolygons = 3,
    FamilyArcs = 4,
    FamilyNone = 6,
};

constexpr int KindLayerPerObject = 13; // the drawing layer is decided per object

enum KindTextClass : int {
    TextClassLabel = 0,
    TextClassCaption = 1,
    TextClassValue = 2,
    TextClassButton = 3,
    TextClassTable = 4,
    TextClassNone = 7,
};

enum KindIntersectable : int { IntersectableNo = 0, IntersectableAlways = -1 };

enum KindPlacement : int { PlacementText = 0, PlacementButton = 1, PlacementNone = 3 };

// Which formatted-text interface a kind exposes (word 26).
enum KindTextInterfaceClass : int {
    TextIfaceNone = 0,
    TextIfaceTextKinds = 1,
    TextIfaceTables = 2
};

// The map routine handed to transform: count n >= 1 maps n points {x, y}; 0 one length;
// -1 one direction in radians. Source and target may be the same.
using KindMapFn = void (*)(const double* source, double* target, int count,
                           const TransformParams* params);

using KindDrawFn = void (*)(DrawPort* port, ObjectRecord* object);
using KindPrintDrawFn = void (*)(DrawPort* port, ObjectRecord* object, double scale);
using KindObjectFn = void (*)(ObjectRecord* object);
using KindHitFn = bool (*)(const ShortPoint* point, const ObjectRecord* object);
using KindInRectFn = bool (*)(const ShortRect* rect, const ObjectRecord* object);
// Returns 0 on failure. Called with no object it only releases initData.
using KindInitFn = int (*)(ObjectRecord* object, void* initData);
// Field routines return a status code.
using KindFieldFn = int (*)(StreamField* field);
using KindCopyStateFn = void (*)(ObjectRecord* target, const ObjectRecord* source);
using KindTransformFn = void (*)(const ObjectRecord* source, ObjectRecord* target,
                                 const TransformParams* params, KindMapFn map);
using KindTestFn = bool (*)(const ObjectRecord* object);
using KindTextProviderFn = const TextProvider* (*)(const ObjectRecord* object);
// Converts the texts an object holds from one character set to another; 1 when any changed.
using KindReencodeFn = int (*)(ObjectRecord* object, int fromCode, int toCode);

// Routine slots, one bit each in `KindDef::routines`: the bit is set where the kind has such
// a routine at all (a clear bit is "none" in the table, and the slot stays null for good).
enum KindSlot : uint32_t {
    KindSlotDraw = 1u << 0,
    KindSlotHighlight = 1u << 1, // a kind without it cannot be selected
    KindSlotPrintDraw = 1u << 2,
    KindSlotTextAfterPrint = 1u << 3,
    KindSlotHit = 1u << 4,
    KindSlotInRect = 1u << 5,
    KindSlotInit = 1u << 6,
    KindSlotDestroy = 1u << 7,
    KindSlotState = 1u << 8,
    KindSlotCopyState = 1u << 9,
    KindSlotTransform = 1u << 10,
    KindSlotRecord = 1u << 11,
    KindSlotOwnLabel = 1u << 12,
    KindSlotTextProvider = 1u << 13,
    KindSlotTextInterface = 1u << 14,
    KindSlotReencode = 1u << 15,
    KindSlotIntersectable = 1u << 16, // the routine form of word 23 (no kind uses it today)
};

struct KindRoutines {
    KindDrawFn draw = nullptr;
    KindDrawFn highlight = nullptr;
    KindPrintDrawFn printDraw = nullptr;
    KindObjectFn textAfterPrint = nullptr;
    KindHitFn hit = nullptr;
    KindInRectFn inRect = nullptr;
    KindInitFn init = nullptr;
    KindObjectFn destroy = nullptr;
    KindFieldFn state = nullptr;
    KindCopyStateFn copyState = nullptr;
    KindTransformFn transform = nullptr;
    KindFieldFn record = nullptr;
    KindTestFn ownLabel = nullptr;
    KindTextProviderFn textProvider = nullptr;
    const TextKindInterface* textInterface = nullptr;
    KindReencodeFn reencode = nullptr;
    KindTestFn intersectable = nullptr;
};

struct KindDef {
    int32_t kind;       // equals the row
    const char* name;   // the enumerator's name, for messages and tests
    int32_t recordSize; // whole record of the kind in the original 32-bit layout
    int32_t family;     // ShapeFamily
    int32_t imageKind;  // the kind of images of this kind
    int32_t layer;      // 0..11, or KindLayerPerObject
    int32_t traceable;
    int32_t hasLineStyle;
    int32_t textLike; // positioned in screen coordinates
    int32_t extendedBounds;
    int32_t textClass;     // KindTextClass
    int32_t intersectable; // KindIntersectable, or any other value: ask routines.intersectable
    int32_t placement;     // KindPlacement
    int32_t colourIndex;   // into the sketch's default colours
    int32_t textIface;     // KindTextInterfaceClass
    uint32_t routines;     // KindSlot bits: the routines this kind has
    KindRoutines fn;       // filled by KindRegister
};

// Indexed by kind 0..17. Read freely; change routine slots only through KindRegister.
extern std::array<KindDef, KindCount> KindTable;

// What a dispatch helper returns in a release build for a routine that the kind has but
// nobody registered: an internal failure, fatal to the operation.
constexpr int KindNoRoutineStatus = 101;

// Stored kind code to kind: 0..17 themselves, anything else KindUnknown.
int KindFromCode(int code);
// Kind to stored code (the kinds are their own codes); -1 for a kind outside the table.
int KindToCode(int kind);
inline bool KindIsValid(int kind) { return kind >= 0 && kind < KindCount; }

// Fills the non-null routines of `routines` into the kind's row. A routine for a slot the
// kind does not have is refused (false; asserts in debug builds).
bool KindRegister(int kind, const KindRoutines& routines);
// Empties every slot that KindRegister filled and the text layouts (the shared routines of
// the table stay). For shut-down and tests.
void KindResetRoutines();
// The first slot (in kind order, then slot order) that the kind has but nobody filled; false
// when every slot is filled.
bool KindFirstUnfilledSlot(int* kind, KindSlot* slot);
// The slot's routine pointer as an untyped address, null when empty (for checks).
const void* KindSlotRoutine(int kind, KindSlot slot);

// ---- dispatch ------------------------------------------------------------------------------
// Each helper answers "none" (nothing drawn, false, 0) for a kind without such a routine, and
// asserts in debug builds when the kind has the routine but its slot was never filled.

void KindDraw(DrawPort* port, ObjectRecord* object, int kind);
void KindDrawHighlight(DrawPort* port, ObjectRecord* object, int kind);
void KindPrintDraw(DrawPort* port, ObjectRecord* object, int kind, double scale);
void KindTextAfterPrint(ObjectRecord* object, int kind);
bool KindHitTest(const ShortPoint* point, const ObjectRecord* object, int kind);
bool KindInRect(const ShortRect* rect, const ObjectRecord* object, int kind);
int KindInit(ObjectRecord* object, int kind, void* initData);
void KindDestroy(ObjectRecord* object, int kind);
int KindStateTransfer(StreamField* field, int kind);
void KindCopyState(ObjectRecord* target, const ObjectRecord* source, int kind);
void KindTransform(const ObjectRecord* source, ObjectRecord* target, int kind,
                   const TransformParams* params, KindMapFn map);
int KindRecordTransfer(StreamField* field, int kind);
bool KindOwnLabel(const ObjectRecord* object, int kind);
const TextProvider* KindTextProviderOf(const ObjectRecord* object, int kind);
const TextKindInterface* KindTextInterfaceOf(int kind);
int KindReencode(ObjectRecord* object, int kind, int fromCode, int toCode);
// Word 23: 0 no, -1 always, otherwise the kind's routine decides.
bool KindIntersectableTest(const ObjectRecord* object, int kind);
// True when objects of the kind can be selected (the kind has a highlight routine).
bool KindSelectable(int kind);

// ---- text layout by text class --------------------------------------------------------------

// Lays out an object's text: one routine per text class 0..4 (label, caption, value text,
// button caption, table), registered by the modules that own them.
using KindTextLayoutFn = void (*)(ObjectRecord* object);
constexpr int KindTextLayoutCount = 5;
extern std::array<KindTextLayoutFn, KindTextLayoutCount> TextLayoutTable;
bool KindRegisterTextLayout(int textClass, KindTextLayoutFn layout);
// Runs the layout of the kind's text class; nothing for kinds without text (class 7).
void KindTextLayout(ObjectRecord* object, int kind);

// ---- field routines of kind data -------------------------------------------------------------

// Moves a list kept in kind data: measuring gives writeLength for the stored form and
// readLength for memory; a transfer goes through copy when one side is the stored form, else
// copies readLength bytes. item is where the list lies on a record side (null: the side's own
// item, as when a record is read into creation data). A stored length other than writeLength
// gives 35 when shorter, 4 when longer.
int KindSerializeItemList(StreamField* field, void* item, uint32_t writeLength, uint32_t readLength,
                          int (*copy)(void* destination, const void* source, int direction,
                                      const struct StreamFieldSide* side));

// ---- shared routines of the text-like kinds ------------------------------------------------

// The geometry state of a text-like object: its bounds, four 16-bit values stored little-endian
// (a stored length other than 8 gives 35 when shorter, 4 when longer).
int KindTextStateTransfer(StreamField* field);
// Moves the target's bounds by where the source's centre maps to.
void KindTextTransform(const ObjectRecord* source, ObjectRecord* target,
                       const TransformParams* params, KindMapFn map);
// Status of the stored length of a text-like object's geometry state (its bounds, four 16-bit
// values): 0 when exactly 8, 35 when shorter, 4 when longer.
int KindTextStateLengthStatus(int storedLength);

// The move-bounds transform on bounds {left, top, right, bottom}: maps the source's centre
// through map and moves target by the difference to the target's own centre. Each offset is
// floor(d + 0.5) limited to -30000..30000; each moved side saturates at the 16-bit range.
void KindTextMoveBounds(const int16_t source[4], int16_t target[4], const TransformParams* params,
                        KindMapFn map);
