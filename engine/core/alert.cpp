/*
 * Turns a status code into a message on screen, either a plain alert or a question with an answer.
 * A constant table links each code to the numbers of its title and text in one string list, with a
 * help item and a notice flag. AlertShow and AlertAsk first settle the two codes that need no
 * message, then look the row up, load its strings into a temporary and hand them to the port
 * layer. A code without a row still produces a message, from a generic title and text.
 */
#include "engine/core/alert.h"

#include "engine/core/port.h"
#include "engine/core/status.h"

// Searched in this order; the first match wins.
const AlertEntry AlertTable[kAlertTableSize] = {
    {AlertSplitChildren, 1, 2, 0, 0},
    {AlertNotLocus, 3, 4, 0, 0},
    {AlertNoMemory, 5, 9, 0, 0},
    {AlertNotATool, 10, 11, 0, 0},
    {AlertToolMissingObjects, 10, 12, 0, 0},
    {AlertToolFileMissing, 10, 13, 0, 0},
    {AlertMotionPathMissing, 8, 14, 0, 0},
    {AlertMotionParamCalc, 8, 15, 0, 0},
    {AlertMoveDestMissing, 8, 16, 0, 0},
    {AlertMoveNothing, 8, 17, 0, 0},
    {AlertNoMirrorMarked, 18, 19, 0, 0},
    {AlertRotateZero, 20, 21, 0, 0},
    {AlertDilateZero, 22, 23, 0, 0},
    {AlertDilateInfinite, 22, 24, 0, 0},
    {AlertAngleUndefined, 25, 26, 0, 0},
    {AlertScaleUndefined, 27, 28, 0, 0},
    {AlertCenterMissing, 33, 34, 3, 0},
    {AlertDistanceUndefined, 35, 36, 0, 0},
    {AlertVectorUndefined, 37, 38, 0, 0},
    {AlertMirrorMissing, 39, 40, 0, 0},
    {AlertCenterOnly, 41, 42, 0, 0},
    {AlertMirrorOnly, 43, 44, 0, 0},
    {AlertToolNameTaken, 45, 46, 0, 0},
    {AlertMergedTextEdit, 47, 48, 0, 0},
    {AlertTextOnPointEdit, 47, 49, 0, 0},
    {AlertTemplateSplitEdit, 47, 50, 0, 0},
    {AlertTemplateSplitLoss, 47, 51, 0, 0},
    {AlertUnitsWarning, 52, 53, 0, 1},
    {AlertNewCoordSystem, 54, 55, 0, 0},
    {AlertNewCoordSystemOrShow, 54, 56, 0, 0},
    {AlertAnalyticTextFixed, 57, 59, 0, 0},
    {AlertLinkPageMissing, 60, 61, 0, 0},
    {AlertLinkTargetRemoved, 60, 62, 0, 0},
    {AlertPagesRemoved, 63, 64, 0, 0},
    {AlertUrlFailed, 65, 66, 0, 0},
    {AlertNotDocument, 70, 71, 0, 0},
    {AlertOtherVersion, 70, 72, 0, 0},
    {AlertDocDamaged, 70, 73, 0, 0},
    {AlertNoSketches, 70, 74, 0, 0},
    {AlertImportedCopy, 75, 76, 0, 1},
    {AlertUnknownObjects, 77, 78, 0, 1},
    {AlertBadDocName, 70, 79, 0, 0},
    {AlertVersion1or2, 70, 80, 0, 0},
    {AlertOldScript, 70, 81, 0, 0},
    {AlertDocLocked, 70, 82, 0, 0},
    {AlertObjectsNotExported, 77, 83, 0, 1},
    {AlertHtmlExported, 84, 85, 0, 1},
    {AlertHtmlUnsupported, 84, 86, 46, 1},
    {AlertHtmlMoveFile, 84, 87, 45, 1},
    {AlertHtmlUnsupportedMove, 84, 88, 45, 1},
    {AlertPortionsUnread, 77, 89, 0, 1},
    {AlertTitleInUse, 77, 90, 0, 1},
    {AlertOlderReaderCopy, 77, 91, 0, 1},
    {AlertHandheldLoss, 77, 92, 0, 1},
    {AlertDerivTooComplex, 93, 94, 0, 1},
    {AlertDerivUndefined, 93, 95, 0, 1},
    {AlertDerivInterrupted, 93, 96, 0, 1},
    {AlertDerivNotEditable, 93, 97, 0, 0},
    {AlertCannotDrag, 6, 98, 0, 0},
    {AlertRestartResolution, 99, 100, 0, 1},
    {AlertRestartSymbolFont, 99, 101, 0, 1},
    {AlertAxisUnitFixed, 102, 103, 0, 0},
    {AlertDocUrlUnsaved, 65, 104, 0, 0},
    {AlertTrigRadians, 105, 106, 0, 1},
    {AlertSupplementalSkipped, 77, 107, 0, 1},
    {AlertComponentsNotSaved, 77, 108, 0, 1},
    {AlertSymbolFontMissing, 6, 109, 0, 1},
    {AlertSymbolFontInvalid, 6, 110, 0, 1},
    {AlertIterNeedPoints, 111, 112, 0, 0},
    {AlertIterNeedValues, 111, 113, 0, 0},
    {AlertIterNeedImages, 111, 114, 0, 0},
    {AlertIterConflict, 115, 116, 0, 1},
    {AlertPresentLinkLast, 117, 118, 0, 0},
    {AlertPresentUrl, 117, 119, 0, 0},
    {AlertHelpMissing, 120, 121, 0, 0},
    {AlertPrintFailed, 122, 123, 0, 0},
    {AlertNothingToPrint, 122, 124, 0, 0},
    {AlertStepNotDistinct, 130, 125, 0, 0},
    {AlertToolFolderUnsaved, 126, 127, 0, 1},
    {AlertTableNotPlottable, 128, 129, 0, 0},
    {AlertStepDeleteWarning, 130, 131, 0, 0},
    {AlertStepObjectMissing, 130, 132, 0, 1},
};

namespace {
// The titleItem and textItem columns of the table are item numbers within this one list.
constexpr int kAlertList = 9;
constexpr int kGenericTitle = 6;
constexpr int kGenericText = 7;

// Lives on the caller's stack for one message; the port call gets pointers into these buffers, so
// the object must outlast that call.
struct AlertTexts {
    char title[256];
    char text[256];
    // This and notice keep their defaults when the code has no row.
    int helpItem = 0;
    bool notice = false;
    explicit AlertTexts(int code) {
        const AlertEntry* row = AlertFind(code);
        // AlertFind gives null for an unlisted code, so each use of row is guarded.
        // AlertCenterMissing loads items 33 and 34 and sets helpItem to 3; an unlisted code loads
        // 6 and 7.
        PortLoadListString(kAlertList, row ? row->titleItem : kGenericTitle, title);
        PortLoadListString(kAlertList, row ? row->textItem : kGenericText, text);
        if (row) {
            helpItem = row->helpItem;
            notice = row->notice != 0;
        }
    }
};
} // namespace

// Walks the table from the top. The result points into the constant table, so it stays valid and
// must not be freed; callers have to handle null.
const AlertEntry* AlertFind(int code) {
    for (const AlertEntry& row : AlertTable)
        if (row.code == code) return &row;
    return nullptr;
}

// Returns 1 when a message was put up and 0 when the code called for none, so a caller can use it
// as a test for failure. An unlisted code also returns 1, after the generic message.
int AlertShow(int code, int keepRunning) {
    if (code == StatusOk || code == StatusQuiet) return 0;
    AlertTexts t(code);
    PortAlert(t.title, t.text, code, t.helpItem, keepRunning != 0, t.notice);
    return 1;
}

// The result means "go ahead". Without asking, StatusOk answers yes and StatusQuiet answers no, so
// a quiet stop still halts the caller although nothing is shown.
bool AlertAsk(int code, int okCancel, int keepRunning) {
    if (code == StatusOk) return true;
    if (code == StatusQuiet) return false;
    AlertTexts t(code);
    // A nonzero okCancel selects 3 as the third argument, zero selects 12. The row's help item and
    // notice flag are not passed on, so those two columns make no difference to a question.
    return PortAsk(t.title, t.text, okCancel ? 3 : 12, code, keepRunning != 0);
}
