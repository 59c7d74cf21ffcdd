/*
 * Moves action buttons between their stored record, their creation data and the live object, and
 * lays out, prints and words their captions. A stored record is decoded into ButtonInitData, from
 * which ButtonInit fills the button and takes over the URL; saving goes back through InitDataOf
 * and ButtonRecordWrite. A page link is held as a page id in memory but stored as a page number.
 * Caption text depends on the action and the parents, and its measured size sets the caption box
 * and bounds that hit testing and drawing use. ButtonKindRegister hooks these routines into the
 * kind and production tables.
 */
#include "engine/objects/button.h"

#include "engine/core/byte_order.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/tool_context.h"
#include "engine/core/type_table.h"
#include "engine/objects/motion_spec_record.h"
#include "engine/objects/text_kinds.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
uint32_t Pad4(uint32_t n) { return (n + 3) & ~3u; }

std::string ListText(int list, int item) {
    // Starts empty, so a lookup that writes nothing yields an empty string.
    char buffer[512] = "";
    PortLoadListStringN(list, item, buffer, sizeof buffer);
    return buffer;
}

// Replaces ^A and ^B of a template.
std::string Expand(const std::string& templ, const std::string& a, const std::string& b = {}) {
    // One pass over the template: inserted text is not scanned again, so a label that itself
    // contains ^A comes through unchanged.
    std::string out;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '^' && i + 1 < templ.size() &&
            (templ[i + 1] == 'A' || templ[i + 1] == 'B')) {
            out += templ[i + 1] == 'A' ? a : b;
            ++i;
        } else {
            // A caret at the very end, or before any other character, is copied as it stands.
            out.push_back(templ[i]);
        }
    }
    return out;
}

std::string TypeName(int type, bool plural) {
    char buffer[256] = "";
    TypeNameGet(type, plural ? 1 : 0, 0, buffer, sizeof buffer);
    return buffer;
}

std::string LabelOf(ObjectRecord* o) {
    int n = 0;
    const char* text = LabelGetText(o, LabelLevelAuto, &n);
    // Built from pointer and length, without relying on a terminator; a missing label becomes an
    // empty string.
    return text ? std::string(text, size_t(n)) : std::string();
}

} // namespace

// ---- the stored record ----------------------------------------------------------------------

uint32_t ButtonRecordSize(int action, const char* url) {
    // Must agree byte for byte with what ButtonRecordWrite puts out, since callers allocate
    // exactly this much. Only a URL link has a body; a null URL counts as an empty string there.
    uint32_t n = kBlockHeaderSize + kButtonRecordHeader;
    if (action == ButtonActionLinkUrl)
        n += Pad4(uint32_t(PortPutCountedString(nullptr, url ? url : "", 0)));
    return n;
}

void ButtonRecordWrite(const ButtonInitData& d, uint8_t* out) {
    const uint32_t total = ButtonRecordSize(d.action, d.url);
    // Clears the whole record first, so the padding after the URL is zero and equal buttons give
    // equal bytes.
    std::memset(out, 0, total);
    uint8_t* at = out;
    // The block header's length is excluded from the body length, as is the fixed part that
    // follows it.
    BlockHeaderWrite(&at, kButtonRecordTag, kButtonRecordHeader,
                     total - kBlockHeaderSize - kButtonRecordHeader);
    // Signed values are stored as their 16-bit patterns, so -1 becomes 0xFFFF and the signed read
    // in ButtonRecordRead brings it back.
    const uint16_t words[6] = {uint16_t(d.action),   uint16_t(d.setting), uint16_t(d.secondSetting),
                               uint16_t(d.reserved), uint16_t(d.x),       uint16_t(d.y)};
    for (int i = 0; i < 6; ++i)
        LePutU16(at + 2 * i, words[i]);
    at += kButtonRecordHeader;
    if (d.action == ButtonActionLinkUrl) PortPutCountedString(at, d.url ? d.url : "", 0);
}

// The output is cleared first, so its URL is null unless one was allocated here. On return the
// caller owns that URL, also when the status is a mere notice such as StatusDataLonger.
int ButtonRecordRead(const uint8_t* in, uint32_t available, int docVersion, ButtonInitData* out) {
    *out = ButtonInitData{};
    const uint8_t *header = nullptr, *body = nullptr;
    uint32_t headerLength = 0, bodyLength = 0;
    if (BlockHeaderParse(in, available, kButtonRecordTag, &header, &headerLength, &body,
                         &bodyLength))
        return StatusDamaged;
    // A shorter fixed part lacks fields and is refused. A longer one is accepted with a notice,
    // and its extra bytes are ignored.
    if (headerLength < kButtonRecordHeader) return StatusDamaged;
    int status = headerLength > kButtonRecordHeader ? StatusDataLonger : StatusOk;
    out->action = LeGetU16(header);
    out->setting = LeGetS16(header + 2);
    out->secondSetting = LeGetS16(header + 4);
    out->reserved = LeGetU16(header + 6);
    out->x = LeGetS16(header + 8);
    out->y = LeGetS16(header + 10);
    // An action beyond the known range is reported as skipped before the body is touched, so no
    // URL has been allocated yet.
    if (out->action > ButtonActionPresent) return StatusObjectsSkipped;
    // In version 1 documents a page link holding 0xFFFF is read as page number 0 rather than as
    // the id -1.
    if (docVersion == 1 && out->action == ButtonActionLinkPage && uint16_t(out->setting) == 0xFFFF)
        out->setting = 0;
    uint32_t used = 0;
    if (out->action == ButtonActionLinkUrl && bodyLength > 0) {
        // The URL is read only from the bytes of the block.
        const int n = PortGetCountedString(nullptr, 0, body, int(bodyLength));
        if (n <= 0) return StatusDamaged;
        // The string begins with its length as a 16-bit word; the measuring call above has already
        // checked it against the body.
        const int length = LeGetU16(body);
        // One byte more than the text, for the terminator.
        out->url = static_cast<char*>(MemAlloc(size_t(length) + 1, MemZero));
        if (!out->url) return StatusNoMemory;
        PortGetCountedString(out->url, length + 1, body, int(bodyLength));
        used = Pad4(uint32_t(PortPutCountedString(nullptr, out->url, length)));
        if (used > bodyLength) used = bodyLength; // an unpadded last string is still whole
    }
    // Bytes left after the URL, or any body at all for an action without one, raise a notice but
    // do not reject the button.
    if (bodyLength > used) StatusRaise(status, StatusDataLonger);
    return status;
}

// ---- kind routines --------------------------------------------------------------------------

int ButtonInit(ObjectRecord* button, void* initData) {
    auto* d = static_cast<ButtonInitData*>(initData);
    if (!button) {
        if (d) MemFree(d->url);
        if (d) d->url = nullptr;
        return 1;
    }
    ActionButton* b = ButtonDataOf(button);
    // Clears the fields that the creation data does not cover; queued then gets -1, since 0 would
    // differ from its initial state.
    std::memset(b, 0, sizeof *b);
    b->queued = -1;
    if (d) {
        b->action = d->action;
        b->reserved = d->reserved;
        b->setting = d->setting;
        b->secondSetting = d->secondSetting;
        b->url = d->url;
        // Ownership has passed to the button. Clearing the pointer keeps a later release of the
        // creation data from freeing the same string twice.
        d->url = nullptr;
        b->x = d->x;
        b->y = d->y;
        if (b->action == ButtonActionLinkPage) {
            // Stored is the target's page number; a negative one is a page id (older files, or
            // a page that was gone when saved). A document being read resolves its numbers
            // once all pages are there; a paste or undo into a document resolves here.
            b->pageOrStep = b->setting;
            // Provisional: the low 16 bits of the stored value, so -2 becomes 65534. If the number
            // names a page of the current document, that page's id replaces it just below.
            b->pageId = uint16_t(b->setting);
            SketchRecord* page =
                b->setting >= 0 && CurrentDoc ? DocPageAt(CurrentDoc, b->setting) : nullptr;
            if (page) b->pageId = page->pageId;
            b->setting = 0; // the target lives in the page fields
        }
    }
    if (CurrentSketch && CurrentSketch->constructionContext == ToolContextApply) {
        // A step of a tool being applied or stepped through: not where the tool's own was.
        ShortPoint at{0, 0};
        // Comes after the copy from the creation data because it overrides the position taken from
        // there.
        ObjPlaceClear(&at, KindButton);
        b->x = at.x;
        b->y = at.y;
    }
    // A failed upgrade of the motion specifications fails the creation, before bounds and the
    // exists flag are set.
    if (b->action == ButtonActionAnimate && !MotionSpecsUpgrade(button)) return 0;
    // The bounds begin as a single point at the button's corner. Layout later keeps left and top
    // and moves right and bottom out to fit the caption.
    button->bounds.left = button->bounds.right = b->x;
    button->bounds.top = button->bounds.bottom = b->y;
    button->exists = 1;
    return 1;
}

void ButtonDestroy(ObjectRecord* button) {
    ActionButton* b = ButtonDataOf(button);
    MemFree(b->url);
    b->url = nullptr;
}

// Turns a page id back into the number that is stored; ButtonInit does the reverse.
int16_t LinkPageNumber(const DocumentRecord* document, uint16_t pageId) {
    int index = -1;
    // The index must fit a signed 16-bit field, because negative values there stand for ids.
    if (document && DocFindPageById(document, pageId, &index) && index >= 0 && index < 0x8000)
        return int16_t(index);
    return int16_t(pageId); // names no page: kept as the (negative) id
}

namespace {
// Reverse of ButtonInit. The URL pointer is borrowed and still belongs to the button, so the
// result must not be released.
ButtonInitData InitDataOf(const ObjectRecord* o) {
    const ActionButton* b = ButtonDataOf(o);
    ButtonInitData d{};
    d.action = b->action;
    d.reserved = b->reserved;
    d.setting =
        b->action == ButtonActionLinkPage ? LinkPageNumber(CurrentDoc, b->pageId) : b->setting;
    d.secondSetting = b->secondSetting;
    // The bounds hold the current position, while the button's own x and y may lag behind after a
    // move.
    d.x = o->bounds.left;
    d.y = o->bounds.top;
    d.url = b->url;
    return d;
}

int Deliver(StreamField* f, const uint8_t* bytes, uint32_t n) {
    return TextFieldDeliver(f, bytes, int(n));
}
} // namespace

// Handles button to image, image to creation data, and file to or from image. Measuring sets the
// destination length without delivering, and in the decoding paths each exit either frees the
// decoded URL or hands it on.
int ButtonChunkIO(StreamField* f) {
    StreamFieldSide& src = f->source;
    StreamFieldSide& dst = f->destination;
    if (f->mode == FieldSwap) return StatusBadStream;
    if (src.form == FieldFormRecord) {
        // The button into its stored image; the position comes from the bounds.
        auto* o = static_cast<ObjectRecord*>(StreamFieldItemAddress(&src, 0));
        if (!o) return StatusPlatformFailure;
        ButtonDataOf(o)->x = o->bounds.left;
        ButtonDataOf(o)->y = o->bounds.top;
        // The URL in d is the button's own here, which is why this branch frees the bytes but not
        // d.url.
        const ButtonInitData d = InitDataOf(o);
        const uint32_t n = ButtonRecordSize(d.action, d.url);
        if (f->mode == FieldMeasure) {
            dst.length = int32_t(n);
            return StatusOk;
        }
        auto* bytes = static_cast<uint8_t*>(MemAlloc(n, MemZero));
        if (!bytes) return StatusNoMemory;
        ButtonRecordWrite(d, bytes);
        const int st = Deliver(f, bytes, n);
        MemFree(bytes);
        return st;
    }
    const bool fromFile = src.form == FieldFormFile;
    // An image in memory gets version 0, so the special rule for version 1 documents applies to
    // files alone.
    const int version = fromFile ? src.version.docVersion : 0;
    ButtonInitData d{};
    // A negative length is treated as no data, as the cast to unsigned would otherwise make it
    // huge.
    int status =
        ButtonRecordRead(src.cursor, uint32_t(src.length < 0 ? 0 : src.length), version, &d);
    // Skipped buttons end here like fatal errors. Other notices travel on with the decoded data
    // and are returned at the end.
    if (StatusIsFatal(status) || status == StatusObjectsSkipped) {
        MemFree(d.url);
        return status;
    }
    // A file source does not take this branch, even with a record destination: it is first turned
    // into an image, and creation data is made from that.
    if (dst.form == FieldFormRecord && !fromFile) {
        // The image into creation data.
        if (f->mode == FieldMeasure) {
            MemFree(d.url);
            dst.length = sizeof(ButtonInitData);
            return StatusOk;
        }
        auto* out = static_cast<ButtonInitData*>(StreamFieldItemAddress(&dst, 0));
        if (!out) {
            MemFree(d.url);
            return StatusPlatformFailure;
        }
        *out = d;
        // The URL now belongs to the creation data, so it is not freed; ButtonInit takes it from
        // there.
        return status;
    }
    if (dst.form == FieldFormFile && dst.version.sectionVersion <= 3 &&
        d.action > ButtonActionLinkPage) {
        // The older form has no such buttons.
        MemFree(d.url);
        return StatusCannotWrite;
    }
    // File to image, or image to file: the same bytes, read and written again.
    const uint32_t n = ButtonRecordSize(d.action, d.url);
    // The length comes from the decoded fields, not from the source, because writing again drops
    // surplus bytes that the reader passed over.
    if (f->mode == FieldMeasure) {
        MemFree(d.url);
        dst.length = int32_t(n);
        return status;
    }
    auto* bytes = static_cast<uint8_t*>(MemAlloc(n, MemZero));
    if (!bytes) {
        MemFree(d.url);
        return StatusNoMemory;
    }
    ButtonRecordWrite(d, bytes);
    // Merged into the read status, so a notice from decoding is not simply overwritten by the
    // delivery result.
    StatusRaise(status, Deliver(f, bytes, n));
    MemFree(bytes);
    MemFree(d.url);
    return status;
}

// ---- size, hit box, printing ------------------------------------------------------------------

void ButtonCaptionSize(ObjectRecord* button, int w, int h) {
    ActionButton* b = ButtonDataOf(button);
    int16_t* c = b->captionBox;
    // The margins are the drawing metrics': printing scales them with the page.
    const DrawMetricsRecord& m = DrawMetrics;
    c[0] = int16_t(m.buttonStripWidth);
    c[1] = int16_t(m.buttonCaptionTop);
    // Box entries are left, top, right, bottom. With a strip of 10, a margin of 4 and a text width
    // of 50, left is 10 and right is 10 + 8 + 1 + 50 = 69.
    c[2] = int16_t(c[0] + 2 * m.buttonMarginH + 1 + w);
    c[3] = int16_t(c[1] + 1 + 2 * m.buttonMarginV + h);
    // The bounds end one past the box: a right edge of 69 puts bounds.right at left + 70.
    button->bounds.right = int16_t(button->bounds.left + c[2] + 1);
    button->bounds.bottom = int16_t(button->bounds.top + c[3] + 1);
}

void ButtonTextLayout(ObjectRecord* button) {
    int n = 0;
    const char* text = LabelGetText(button, LabelLevelFromParents, &n);
    int16_t w = 0, h = 0;
    // A button without text is measured as an empty string, so it still gets a box made of its
    // margins.
    PortMeasureText(text ? text : "", text ? n : 0, 0, ObjTextStyle(button),
                    ObjPlatformStyle(button), &w, &h);
    ButtonCaptionSize(button, w, h);
}

bool ButtonHitRect(const ObjectRecord* button, ShortPoint p) {
    const int16_t* c = ButtonDataOf(button)->captionBox;
    const int x = button->bounds.left, y = button->bounds.top;
    // All four edges count as hits. The strip to the left of the box does not, although it is
    // inside the bounds.
    return p.x >= x + c[0] && p.x <= x + c[2] && p.y >= y + c[1] && p.y <= y + c[3];
}

// Places, lays out and draws the button for the page, then restores the bounds. The caption box
// keeps its printed size until ButtonRelayoutAfterPrint, so screen hit tests should wait for that
// call.
void ButtonPrintDraw(DrawPort* port, ObjectRecord* button, double scale) {
    // The box's corner goes onto the paper; its size comes from the caption measured on the
    // page's device, so that the printed caption fits its box at any print scale. The screen
    // layout comes back after printing (ButtonRelayoutAfterPrint).
    const ShortRect saved = button->bounds;
    const PrintTransformState& t = PrintTransform;
    // An active print transform carries its own scale, which takes precedence over the argument.
    const double s = t.active ? t.scale : scale;
    // Collapsed to the mapped corner, from which the layout call then sets right and bottom.
    button->bounds.left = button->bounds.right = PrintMap(saved.left, t.offset.x, s);
    button->bounds.top = button->bounds.bottom = PrintMap(saved.top, t.offset.y, s);
    ButtonTextLayout(button);
    KindDraw(port, button, button->kind);
    button->bounds = saved;
}

void ButtonRelayoutAfterPrint(ObjectRecord* button) { ObjRelayoutText(button, 0); }

// ---- captions ---------------------------------------------------------------------------------

int ButtonCommonType(ObjectRecord* const* objects, int count) {
    // Stays 0 for an empty list. Otherwise the first type is narrowed step by step to an ancestor
    // shared with each further object.
    int common = 0;
    for (int i = 0; i < count; ++i)
        common = i == 0 ? objects[i]->type : TypeCommonAncestor(common, objects[i]->type);
    return common;
}

int ButtonTargetsShape(ObjectRecord* const* targets, int count) {
    if (count <= 0) return 1;
    const int t = ButtonCommonType(targets, count);
    // Each type takes two consecutive numbers, one for a single target and one for several: type 3
    // gives 4 or 5.
    return 2 * t - 2 + (count > 1 ? 1 : 0);
}

// Composes the caption from string list 18 according to the action. Too few parents leave it
// empty, and the return value is the number of bytes written without the terminator.
int ButtonGetCaption(ObjectRecord* button, char* buffer, int size, int* labelLevel) {
    const ActionButton* b = ButtonDataOf(button);
    int count = 0;
    ObjectRecord* const* p = ObjParents(button, &count);
    std::vector<ObjectRecord*> parents(p, p + count);
    std::string text;
    // A single parent makes the caption a composed one. Moves override this below, as their
    // parents come in pairs.
    int level = count == 1 ? LabelLevelComposed : LabelLevelAuto;
    switch (b->action) {
    case ButtonActionHide:
    case ButtonActionShow:
        if (count == 0) break;
        // A parent is named by its label only if that label ranks above the from-parents level;
        // otherwise the caption falls back to the type name.
        if (count == 1 && parents[0]->label.level > LabelLevelFromParents)
            text = Expand(ListText(18, b->action), LabelOf(parents[0]));
        else
            text = Expand(ListText(18, b->action),
                          TypeName(ButtonCommonType(parents.data(), count), count > 1));
        break;
    case ButtonActionMove:
        if (count < 2) break;
        // Two parents are one moving object and its destination, hence one pair.
        level = count == 2 ? LabelLevelComposed : LabelLevelAuto;
        if (count == 2 && parents[0]->label.level > LabelLevelFromParents &&
            parents[1]->label.level > LabelLevelFromParents) {
            text = Expand(ListText(18, 5), LabelOf(parents[0]), LabelOf(parents[1]));
        } else if (count == 2) {
            text = Expand(ListText(18, 4), TypeName(parents[0]->type, false));
        } else {
            // Even positions hold the objects that move and odd ones their destinations, so with
            // six parents the objects 0, 2 and 4 decide the type name.
            std::vector<ObjectRecord*> moving;
            for (int i = 0; i < count; i += 2)
                moving.push_back(parents[size_t(i)]);
            text = Expand(ListText(18, 4),
                          TypeName(ButtonCommonType(moving.data(), int(moving.size())), true));
        }
        break;
    case ButtonActionAnimate:
        text = ListText(18, 2);
        break;
    case ButtonActionScroll:
        text = ListText(18, 6);
        break;
    case ButtonActionLinkPage: {
        // Looked up by id, so the caption follows the page's present name. Without a page or a
        // name, or with toolGiven at 0 or above, the general wording is used.
        SketchRecord* page = CurrentDoc ? DocFindPageById(CurrentDoc, b->pageId, nullptr) : nullptr;
        if (page && button->toolGiven < 0 && page->name && *page->name)
            text = Expand(ListText(18, 8), std::string(page->name).substr(0, 255));
        else
            text = ListText(18, 7);
        break;
    }
    case ButtonActionLinkUrl:
        // A URL too long for the buffer is replaced by the general wording instead of being cut
        // off.
        if (b->url && *b->url && int(std::strlen(b->url)) < size)
            text = Expand(ListText(18, 9), b->url);
        else
            text = ListText(18, 7);
        break;
    case ButtonActionPresent: {
        const std::string n = std::to_string(count);
        if (b->setting & ButtonPresentSequential)
            text = Expand(ListText(18, 12), n);
        else
            text = count == 1 ? ListText(18, 11) : Expand(ListText(18, 10), n);
        break;
    }
    default:
        break;
    }
    // Reported before the size check, so a caller can ask for the level with an empty buffer.
    if (labelLevel) *labelLevel = level;
    if (size <= 0) return 0;
    // Cut to leave room for the terminator: with size 256, a text of 300 bytes gives 255.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return int(n);
}

// Exchanges the leading word of a caption for its partner. Returns false, with the output
// untouched, when no pair matches or the result does not fit.
bool ButtonSwapCaptionWord(const char* caption, int show, char* out, int size) {
    // The word pairs of list 18: (13, 14), (15, 16), (17, 18), (19, 20); hide word first.
    for (int item = 13; item <= 19; item += 2) {
        const std::string hide = ListText(18, item), shown = ListText(18, item + 1);
        // Turning to show replaces the hide word by its partner, and the other way round. If a
        // pair were Hide and Show, "Hide Point" would become "Show Point".
        const std::string& from = show ? hide : shown;
        const std::string& to = show ? shown : hide;
        // An empty list entry would match the start of any caption, so it is passed over. The
        // comparison is case-sensitive and the first matching pair wins.
        if (from.empty() || std::strncmp(caption, from.c_str(), from.size()) != 0) continue;
        const std::string result = to + (caption + from.size());
        if (int(result.size()) >= size) return false;
        std::memcpy(out, result.c_str(), result.size() + 1);
        return true;
    }
    return false;
}

// Switches a button between hide and show. Automatic captions are composed afresh, while a
// higher-level label keeps its wording apart from the leading word.
void ButtonToggleCaption(ObjectRecord* button, int show) {
    ActionButton* b = ButtonDataOf(button);
    const int action = show ? ButtonActionShow : ButtonActionHide;
    if (b->action == action) return;
    // Changed before any label is requested, because ButtonGetCaption chooses its wording by the
    // action.
    b->action = action;
    if (button->label.level <= LabelLevelAuto) {
        // Dropping the level to 0 discards the old automatic text's standing before the label is
        // requested again.
        button->label.level = 0;
        int n = 0;
        LabelGetText(button, LabelLevelFromParents, &n);
    } else {
        int n = 0;
        const char* text = LabelText(button, &n);
        char out[kLabelMaxText + 1];
        if (text &&
            ButtonSwapCaptionWord(std::string(text, size_t(n)).c_str(), show, out, sizeof out))
            LabelSet(button, out, 0);
    }
    // Runs in both cases, because the new wording may need a box of another width.
    ObjRelayoutText(button, 1);
}

// Gives the type a parent must have for the action. Returning the parent's own type, as Animate
// does for anything but points, accepts it as it is.
int ButtonParentType(int action, int, int parentType) {
    switch (action) {
    case ButtonActionAnimate:
        return TypeIsA(parentType, TypePoint) ? TypePoint : parentType;
    case ButtonActionMove:
    case ButtonActionScroll:
        return TypePoint;
    case ButtonActionPresent:
        return TypeButton;
    default:
        return TypeObject;
    }
}

namespace {
int ParentTypeRoutine(const ObjectRecord* button, int index) {
    // Without a button to ask, the general object type is returned, which sets no narrower demand.
    if (!button || button->kind != KindButton) return TypeObject;
    ObjectRecord* parent = ObjParent(button, index);
    return ButtonParentType(ButtonDataOf(button)->action, index,
                            parent ? parent->type : TypeObject);
}

// Motion specifications: word 0 flags, words 1 to 4 packed reals, all little-endian words.
int SpecWords(void* destination, const void* source, uint32_t byteCount, int) {
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i + 4 <= byteCount; i += 4) {
        uint32_t v;
        // Copied bytewise, since the buffers need not be aligned for 32-bit access.
        std::memcpy(&v, from + i, 4);
        LePutU32(to + i, v);
    }
    return StatusOk;
}
// Direction 0 goes from native words to little-endian, any other value back to native. Bytes
// beyond the last full word are not converted: a count of 10 handles 8.
int SpecWordsIn(void* destination, const void* source, uint32_t byteCount, int direction) {
    if (direction == 0) return SpecWords(destination, source, byteCount, 0);
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i + 4 <= byteCount; i += 4) {
        const uint32_t v = LeGetU32(from + i);
        std::memcpy(to + i, &v, 4);
    }
    return StatusOk;
}
} // namespace

// Passes the motion specifications through as 32-bit words. Animation buttons bound for section
// version 3 or lower take the older form instead.
int ButtonParamTransfer(StreamField* f, ObjectRecord* button) {
    const StreamFieldSide& src = f->source;
    uint32_t length = 0;
    if (src.form == FieldFormRecord) {
        const auto* pb = static_cast<const ParamBlock*>(StreamFieldItemAddress(&src, 0));
        length = pb->count * 4;
        if (f->destination.form == FieldFormFile && f->destination.version.sectionVersion <= 3 &&
            button && button->kind == KindButton &&
            ButtonDataOf(button)->action == ButtonActionAnimate)
            return MotionSpecsToOldForm(f, button);
    } else {
        // The first four bytes of a stored block are not part of the words: a length of 24 leaves
        // 20, and 4 or less leaves none.
        length = src.length > 4 ? uint32_t(src.length) - 4 : 0;
    }
    return ParamBlockTransfer(f, length, length, false, SpecWordsIn);
}

// The data size is registered along with the routines because ButtonInit clears and fills a full
// ActionButton, so this must run before any button is created.
void ButtonKindRegister() {
    ObjSetKindDataSize(KindButton, sizeof(ActionButton));
    KindRoutines k;
    k.init = ButtonInit;
    k.destroy = ButtonDestroy;
    k.record = ButtonChunkIO;
    k.printDraw = ButtonPrintDraw;
    k.textAfterPrint = ButtonRelayoutAfterPrint;
    KindRegister(KindButton, k);
    KindRegisterTextLayout(TextClassButton, ButtonTextLayout);
    ProductionRoutines p;
    p.parentType = ParentTypeRoutine;
    p.paramTransfer = ButtonParamTransfer;
    ProductionRegister(ProdActionButton, p);
}
