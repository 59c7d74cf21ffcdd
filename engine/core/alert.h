#pragma once
// Alerts: a status code shown to the user as a message or a question, looked up in the alert
// table (title and text items of string list 9, help item of string list 21, notice flag).
#include <cstdint>

enum AlertCode : int {
    AlertSplitChildren = 110,
    AlertNotLocus = 109,
    AlertNoMemory = 100,
    AlertNotATool = 200,
    AlertToolMissingObjects = 201,
    AlertToolFileMissing = 204,
    AlertMotionPathMissing = 102,
    AlertMotionParamCalc = 103,
    AlertMoveDestMissing = 106,
    AlertMoveNothing = 107,
    AlertNoMirrorMarked = 105,
    AlertRotateZero = 111,
    AlertDilateZero = 112,
    AlertDilateInfinite = 113,
    AlertAngleUndefined = 114,
    AlertScaleUndefined = 115,
    AlertCenterMissing = 116,
    AlertDistanceUndefined = 117,
    AlertVectorUndefined = 118,
    AlertMirrorMissing = 119,
    AlertCenterOnly = 120,
    AlertMirrorOnly = 121,
    AlertToolNameTaken = 205,
    AlertMergedTextEdit = 122,
    AlertTextOnPointEdit = 123,
    AlertTemplateSplitEdit = 124,
    AlertTemplateSplitLoss = 125,
    AlertUnitsWarning = 126,
    AlertNewCoordSystem = 127,
    AlertNewCoordSystemOrShow = 128,
    AlertAnalyticTextFixed = 129,
    AlertLinkPageMissing = 400,
    AlertLinkTargetRemoved = 404,
    AlertPagesRemoved = 405,
    AlertUrlFailed = 403,
    AlertNotDocument = 33,
    AlertOtherVersion = 34,
    AlertDocDamaged = 35,
    AlertNoSketches = 40,
    AlertImportedCopy = 1,
    AlertUnknownObjects = 9,
    AlertBadDocName = 29,
    AlertVersion1or2 = 37,
    AlertOldScript = 38,
    AlertDocLocked = 19,
    AlertObjectsNotExported = 10,
    AlertHtmlExported = 13,
    AlertHtmlUnsupported = 14,
    AlertHtmlMoveFile = 15,
    AlertHtmlUnsupportedMove = 16,
    AlertPortionsUnread = 11,
    AlertTitleInUse = 6,
    AlertOlderReaderCopy = 7,
    AlertHandheldLoss = 8,
    AlertDerivTooComplex = 132,
    AlertDerivUndefined = 133,
    AlertDerivInterrupted = 134,
    AlertDerivNotEditable = 135,
    AlertCannotDrag = 136,
    AlertRestartResolution = 137,
    AlertRestartSymbolFont = 138,
    AlertAxisUnitFixed = 142,
    AlertDocUrlUnsaved = 406,
    AlertTrigRadians = 143,
    AlertSupplementalSkipped = 4,
    AlertComponentsNotSaved = 12,
    AlertSymbolFontMissing = 139,
    AlertSymbolFontInvalid = 140,
    AlertIterNeedPoints = 144,
    AlertIterNeedValues = 145,
    AlertIterNeedImages = 146,
    AlertIterConflict = 147,
    AlertPresentLinkLast = 148,
    AlertPresentUrl = 149,
    AlertHelpMissing = 408,
    AlertPrintFailed = 414,
    AlertNothingToPrint = 415,
    AlertStepNotDistinct = 202,
    AlertToolFolderUnsaved = 150,
    AlertTableNotPlottable = 413,
    AlertStepDeleteWarning = 151,
    AlertStepObjectMissing = 152,
};

struct AlertEntry {
    int32_t code;
    int16_t titleItem; // string list 9
    int16_t textItem;  // string list 9
    int32_t helpItem;  // string list 21; 0 for none
    int32_t notice;    // 1: a notice after which the work goes on; 0: a problem
};

constexpr int kAlertTableSize = 82;
extern const AlertEntry AlertTable[kAlertTableSize];

// The first row of the code, or null.
const AlertEntry* AlertFind(int code);

// Shows the code as a message; 0 and 104 show nothing (result 0), other codes not in the
// table show the generic error. With keepRunning 0 engine idle work pauses meanwhile.
int AlertShow(int code, int keepRunning);
// Asks the code as a question (OK and Cancel, or Yes and No); true for OK or Yes. 0 gives true
// and 104 false, both without asking.
bool AlertAsk(int code, int okCancel, int keepRunning);
