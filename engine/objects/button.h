#pragma once
// Action buttons (kind 10): a captioned box that acts on its parents when pressed. This file
// holds the kind itself: its record, creation data, caption, size, hit box, print drawing and
// stored record (chunk 2310). Pressing and running live in engine/interaction/buttons.h.
#include "engine/core/geometry.h"
#include "engine/core/object.h"

#include <cstddef>
#include <cstdint>

struct ObjectRecord;
struct StreamField;
struct DrawPort;

enum ButtonActionKind : int32_t {
    ButtonActionHide = 0,
    ButtonActionShow = 1,
    ButtonActionAnimate = 2,
    ButtonActionMove = 3,
    ButtonActionScroll = 4,
    ButtonActionLinkPage = 5,
    ButtonActionLinkUrl = 6,
    ButtonActionPresent = 7,
};

// Bits of the setting word.
enum ButtonSettingBits : int16_t {
    ButtonHideSelect = 1, // select the objects after showing them
    ButtonHideFade = 2,
    ButtonHideToggle = 4,
    ButtonPresentSequential = 1,
    ButtonPresentDeselect = 2,
    ButtonPresentStopMotions = 4,
    ButtonPresentEraseTraces = 8,
    ButtonPresentStopRule = 0x30, // 0x00 last action stops, 0x10 first, 0x20 elapsed time
    ButtonPresentFirstStops = 0x10,
    ButtonPresentElapsed = 0x20,
};

// The kind data after the common object fields. The leading fields up to the run count are
// read by the renderer; keep their order.
struct ActionButton {
    int32_t action;
    int32_t reserved; // the button's id on its page: what page links name the button to run by
    int16_t setting;
    int16_t secondSetting;
    char* url; // MemAlloc, link to URL only
    int16_t x, y;
    int16_t captionBox[4]; // left, top, right, bottom relative to the bounds' top left
    int32_t runCount;
    int32_t pageOrStep; // link to page: the page's index while the document is read; else the step
    uint16_t pageId;    // link to page: the page's id
    ObjectRecord* presenter;
    ObjectRecord* queueNext;
    int32_t queued; // -1 when not queued
    uint64_t due;   // tick deadline in the sketch's queue
    int32_t presentSuspended;
};

inline ActionButton* ButtonDataOf(ObjectRecord* button) {
    return static_cast<ActionButton*>(ObjKindData(button));
}
inline const ActionButton* ButtonDataOf(const ObjectRecord* button) {
    return static_cast<const ActionButton*>(ObjKindData(button));
}

// What creation hands to the kind's init routine (a stored record reads into one too).
struct ButtonInitData {
    int32_t action;
    int32_t reserved;
    int16_t setting;
    int16_t secondSetting;
    int16_t x, y;
    char* url; // MemAlloc; the button takes it over
};

// The stored record: block header (tag 2310, header length 12), six 16-bit words {action,
// setting, second setting, reserved, x, y}, then for a URL button the URL as a counted string,
// the body padded to a multiple of 4 bytes.
constexpr uint32_t kButtonRecordTag = 2310;

// What a link button stores for its target: the page's number in the document, or the id
// itself (negative) when no page of the document has it.
struct DocumentRecord;
int16_t LinkPageNumber(const DocumentRecord* document, uint16_t pageId);
constexpr uint32_t kButtonRecordHeader = 12;
// The bytes of the stored record of a button with the URL (none for other buttons).
uint32_t ButtonRecordSize(int action, const char* url);
// Writes the record into out (ButtonRecordSize bytes).
void ButtonRecordWrite(const ButtonInitData& data, uint8_t* out);
// Reads a stored record of available bytes: 0; 35 when damaged or short; 4 (kept) when longer
// than its URL; 9 for an unknown action; 100 when the URL cannot be kept. The URL is new.
int ButtonRecordRead(const uint8_t* in, uint32_t available, int docVersion, ButtonInitData* out);

// Kind routines.
int ButtonInit(ObjectRecord* button, void* initData);
void ButtonDestroy(ObjectRecord* button);
int ButtonChunkIO(StreamField* field);
void ButtonPrintDraw(DrawPort* port, ObjectRecord* button, double scale);
void ButtonRelayoutAfterPrint(ObjectRecord* button);
// Text class 3: measures the caption and sizes the caption box and the bounds.
void ButtonTextLayout(ObjectRecord* button);
void ButtonCaptionSize(ObjectRecord* button, int textWidth, int textHeight);
bool ButtonHitRect(const ObjectRecord* button, ShortPoint point);

// The automatic caption into buffer; labelLevel receives the level it stands for (4 or 6).
int ButtonGetCaption(ObjectRecord* button, char* buffer, int size, int* labelLevel);
// The common type of the objects (0 for none).
int ButtonCommonType(ObjectRecord* const* objects, int count);
// The targets' type-name code: common type t gives 2t - 2, plus 1 for several; 1 for none.
int ButtonTargetsShape(ObjectRecord* const* targets, int count);
// The expected type of parent index of a button of the action (production 66's signature).
int ButtonParentType(int action, int index, int parentType);
// Switches a hide/show button's action (show: to a show button), renaming its caption.
void ButtonToggleCaption(ObjectRecord* button, int show);
// The word of a caption's hide/show word pair that replaces its first word, or false.
bool ButtonSwapCaptionWord(const char* caption, int show, char* out, int size);
// Production 66's parameter block: the motion specifications of an animate button.
int ButtonParamTransfer(StreamField* field, ObjectRecord* button);

// Fills the kind's routines, its text layout and production 66's routines. Start-up.
void ButtonKindRegister();
