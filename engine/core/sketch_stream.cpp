/*
 * Writes a sketch to a chunk stream and builds one back from it, in page, handheld and tool
 * layouts. The writer collects fonts, emits the header and side records, then the objects in list
 * order, then the records that refer to objects by ordinal, and last an end chunk. The reader
 * follows the same path but takes side records in runs around the objects, gathering notices in
 * one status and stopping at a fatal one. Both directions share the object ordinal table and the
 * font table, which live outside the sketch and are released when the pass ends, and both work
 * with the sketch made current.
 */
#include "engine/core/sketch_stream.h"

#include "engine/core/byte_order.h"
#include "engine/core/charset.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/font_file.h"
#include "engine/core/geometry.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/object_chunks.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"

#include <cstring>

// Written into each page. ReadSideChunk searches the tag for "_W_" or "_M_" to choose the text
// encoding, so the "_W_" here must survive an edit: it makes a reader take the texts as Windows
// Western.
const char kSketchBuildTag[] = "KRV4_W_0554D/Mar  2 2004";

namespace {

// Index 18, the last label class. It is not reached through an object kind, so the counter code
// below treats it apart.
constexpr int kNineteenthCounter = kLabelClassCount - 1;
// Entry 11 of the handheld counters holds the nineteenth class.
constexpr int kHandheldCounterEntries = 13;
constexpr int kHandheldNineteenthEntry = 11;
// Bytes the smallest object takes in a stream: its header chunk.
constexpr uint32_t kSmallestObjectBytes = kChunkHeaderSize + kObjHeaderHandheldBytes;

// Where a run of side chunks stands relative to the objects. Font chunks count only before the
// first object and the selection only after the last one; elsewhere they are skipped with a
// notice.
enum SidePhase { PhaseBefore, PhaseBetween, PhaseAfter };

bool IsHandheld(const StreamVersionInfo& v) { return v.sectionVersion == 1; }

// The sketch's preferences copy is its document group of the preferences.
const PrefsDocGroup& PrefsOf(const SketchRecord& sketch) { return sketch; }
void PrefsInto(SketchRecord& sketch, const PrefsDocGroup& g) {
    // Assigning through the base class replaces the preferences part alone; the object list, undo
    // chain and other fields stay as they are.
    static_cast<PrefsDocGroup&>(sketch) = g;
}

// ---- the header ---------------------------------------------------------------------------

int SketchHeaderRecordWrite(StreamHandle s, const SketchRecord* sketch,
                            const StreamVersionInfo& v) {
    int status = StatusOk;
    // The buffer starts as zeros, so the bytes not set below, such as 0 to 3 and 12 to 15, go out
    // as zero.
    uint8_t b[kSketchHeaderBytes] = {};
    LePutU16(b + 4, uint16_t(sketch->visibleRect.left));
    LePutU16(b + 6, uint16_t(sketch->visibleRect.top));
    // Bytes 8 to 11 depend on the layout: handheld files keep the bottom right corner there, the
    // others the page id and the snap flag. The reader makes the same split.
    if (IsHandheld(v)) {
        const DocumentRecord* doc = sketch->document;
        int w = doc ? doc->defaultPageWidth : 0, h = doc ? doc->defaultPageHeight : 0;
        // The corner is the scroll position plus the document's page size: left 100 and width 400
        // give 500. Without a document the size is zero and both corners coincide.
        LePutU16(b + 8, uint16_t(GeomSaturate16(sketch->visibleRect.left + w)));
        LePutU16(b + 10, uint16_t(GeomSaturate16(sketch->visibleRect.top + h)));
    } else {
        LePutU16(b + 8, sketch->pageId);
        LePutU16(b + 10, sketch->snapFlag ? 1 : 0);
    }
    int angle = sketch->angleUnit, distance = sketch->distanceUnit;
    // A unit outside 0 to 2 is replaced, angle by 0 and distance by 1, and the status carries a
    // notice. The sketch itself is not changed.
    if (angle < 0 || angle > 2) {
        angle = 0;
        StatusRaise(status, StatusValuesClamped);
    }
    if (distance < 0 || distance > 2) {
        distance = 1;
        StatusRaise(status, StatusValuesClamped);
    }
    LePutU16(b + 16, uint32_t(angle));
    LePutU16(b + 18, uint32_t(distance));
    LePutU16(b + 20, uint32_t(sketch->traceFading > 0 ? sketch->traceFading : 0));
    // The caller must set objectCount first; WriteSketchBody lowers it and calls this again when
    // objects were left out.
    LePutU32(b + 24, uint32_t(sketch->objectCount));
    uint32_t tag = v.sectionKind == SectionTool ? SketchTagToolStart : SketchTagPageStart;
    StatusRaise(status, StreamWriteChunk(s, kSketchHeaderBytes, tag, b));
    return status;
}

// Fills the sketch's view, units and flags, but returns the object count through the parameter and
// leaves the sketch's own count alone. A header that is too short is damaged; a longer one is read
// as far as it is known, with a notice.
int SketchHeaderRecordRead(StreamHandle s, SketchRecord* sketch, const StreamVersionInfo& v,
                           uint32_t* objectCount) {
    uint32_t tag = 0, n = 0;
    const uint8_t* d = nullptr;
    int st = StreamReadChunk(s, &tag, &n, &d);
    if (st) return st;
    if (tag != SketchTagPageStart && tag != SketchTagToolStart) return StatusDamaged;
    if (n < kSketchHeaderBytes) return StatusDamaged;
    int status = n > kSketchHeaderBytes ? StatusDataLonger : StatusOk;
    int left = LeGetS16(d + 4), top = LeGetS16(d + 6);
    sketch->visibleRect.left = int16_t(left);
    sketch->visibleRect.top = int16_t(top);
    int angle = LeGetU16(d + 16), distance = LeGetU16(d + 18);
    // The same replacements as in the writer: a stored distance unit of 7 becomes 1, an angle unit
    // of 7 becomes 0.
    sketch->angleUnit = angle >= 3 ? 0 : angle;
    sketch->distanceUnit = distance >= 3 ? 1 : distance;
    sketch->traceFading = LeGetU16(d + 20);
    *objectCount = LeGetU32(d + 24);
    DocumentRecord* doc = sketch->document;
    if (IsHandheld(v)) {
        int right = LeGetS16(d + 8), bottom = LeGetS16(d + 10);
        sketch->visibleRect.right = int16_t(right);
        sketch->visibleRect.bottom = int16_t(bottom);
        sketch->pageId = 0;
        sketch->snapFlag = 0;
        // Only a document that has no page size yet takes one from the sketch, so the first
        // handheld sketch read decides it. A left of 10 and a right of 250 give a width of 240.
        if (doc && doc->defaultPageWidth == 0 && doc->defaultPageHeight == 0) {
            doc->defaultPageWidth = GeomSaturate16(right - left);
            doc->defaultPageHeight = GeomSaturate16(bottom - top);
        }
    } else {
        // These headers hold no bottom right corner, so it is worked out from the document's page
        // size; without a document the right and bottom keep their former values.
        if (doc) {
            sketch->visibleRect.right = GeomSaturate16(left + doc->defaultPageWidth);
            sketch->visibleRect.bottom = GeomSaturate16(top + doc->defaultPageHeight);
        }
        sketch->pageId = LeGetU16(d + 8);
        sketch->snapFlag = LeGetU16(d + 10) & 1;
    }
    return status;
}

// ---- label counters ---------------------------------------------------------------------------

int WriteCounters(StreamHandle s, const SketchRecord* sketch, const StreamVersionInfo& v) {
    // Handheld files pack the counters into one chunk of six-byte entries, so entry 11, the
    // nineteenth class, starts at byte 66. The other layouts use one chunk per counter.
    if (IsHandheld(v)) {
        uint8_t b[kHandheldCounterBytes] = {};
        for (int i = 0; i < kHandheldCounterEntries; ++i) {
            LabelCounterWrite(sketch, i == kHandheldNineteenthEntry ? kNineteenthCounter : i,
                              b + 6 * i);
        }
        return StreamWriteChunk(s, kHandheldCounterBytes, SketchTagHandheldCounters, b);
    }
    // The loop runs one step past the kinds on purpose: the last pass, with k equal to KindCount,
    // writes the nineteenth counter under its own tag.
    for (int k = 0; k <= KindCount; ++k) {
        int counter = k < KindCount ? k : kNineteenthCounter;
        uint32_t tag = k < KindCount ? SketchTagCounterBase + uint32_t(k) : SketchTagCounterLast;
        uint8_t b[6] = {};
        LabelCounterWrite(sketch, counter, b);
        int st = StreamWriteChunk(s, 6, tag, b);
        if (st) return st;
    }
    return StatusOk;
}

int ReadCounter(StreamHandle s, SketchRecord* sketch, uint32_t tag) {
    const uint8_t* d;
    uint32_t t, n;
    int st = StreamReadChunk(s, &t, &n, &d);
    if (st) return st;
    int counter = tag == SketchTagCounterLast ? kNineteenthCounter
                                              : KindFromCode(int(tag - SketchTagCounterBase));
    // A counter for an unknown kind is dropped without a notice. Its chunk has already been read,
    // so the stream stands at the next one.
    if (counter != kNineteenthCounter && !KindIsValid(counter)) return StatusOk;
    // The length is capped at 65535 before it becomes an int, so a huge chunk length cannot turn
    // negative.
    return LabelCounterRead(sketch, counter, d, int(n > 0xFFFF ? 0xFFFF : n));
}

int ReadHandheldCounters(StreamHandle s, SketchRecord* sketch) {
    const uint8_t* d;
    uint32_t t, n;
    int st = StreamReadChunk(s, &t, &n, &d);
    if (st) return st;
    st = LabelCountersReadV1(sketch, d, int(n > 0xFFFF ? 0xFFFF : n));
    return st ? st : n > kHandheldCounterBytes ? StatusDataLonger : StatusOk;
}

// ---- trailing records ---------------------------------------------------------------------------

int WriteOrdinals(StreamHandle s, uint32_t tag, const uint32_t* ordinals, uint32_t count,
                  bool counted) {
    // The counted form puts the number of ordinals in front: three ordinals take 16 bytes counted
    // and 12 bytes plain.
    uint32_t n = 4 * count + (counted ? 4 : 0);
    // At least one byte is requested, so that a null result means out of memory and not an empty
    // list.
    auto* b = static_cast<uint8_t*>(MemAlloc(n ? n : 1, 0));
    if (!b) return StatusNoMemory;
    uint8_t* p = b;
    if (counted) {
        LePutU32(p, count);
        p += 4;
    }
    for (uint32_t i = 0; i < count; ++i)
        LePutU32(p + 4 * i, ordinals[i]);
    int st = StreamWriteChunk(s, n, tag, b);
    MemFree(b);
    return st;
}

int WriteSelection(StreamHandle s, const SketchRecord* sketch) {
    uint32_t total = 0;
    // The chain may end in null or in the ObjNoLink marker, so both must be tested before
    // following a link.
    for (ObjectRecord* o = sketch->selectionHead; o && o != ObjNoLink(); o = o->nextSelected)
        ++total;
    if (total == 0) return StatusOk;
    auto* ordinals = static_cast<uint32_t*>(MemAlloc(total * 4, 0));
    if (!ordinals) return StatusNoMemory;
    // The chain runs newest first; the file lists the oldest first.
    uint32_t count = 0, i = total;
    for (ObjectRecord* o = sketch->selectionHead; o && o != ObjNoLink(); o = o->nextSelected)
        ordinals[--i] = DocObjectOrdinal(o);
    // Objects without an ordinal, such as those left out of the file, are squeezed out in place:
    // 4, 0, 7 becomes 4, 7. The write index cannot pass the read index, so no unread entry is
    // overwritten.
    for (uint32_t j = 0; j < total; ++j)
        if (ordinals[j]) ordinals[count++] = ordinals[j];
    int st = count ? WriteOrdinals(s, SketchTagSelection, ordinals, count, false) : StatusOk;
    MemFree(ordinals);
    return st;
}

// Writes the chunk even when there are no pairs, as a bare count of zero, because ReadGivens
// treats a tool without this chunk as damaged.
int WriteGivens(StreamHandle s, const SketchRecord* sketch) {
    uint32_t count = uint32_t(sketch->toolPairCount > 0 ? sketch->toolPairCount : 0);
    auto* ordinals = static_cast<uint32_t*>(MemAlloc(count ? count * 4 : 1, 0));
    if (!ordinals) return StatusNoMemory;
    for (uint32_t i = 0; i < count; ++i)
        ordinals[i] = DocObjectOrdinal(sketch->toolPairs[i].object);
    int st = WriteOrdinals(s, SketchTagToolGivens, ordinals, count, true);
    MemFree(ordinals);
    return st;
}

// ---- writing ---------------------------------------------------------------------------------

struct WriteState {
    FontCollectItem* items = nullptr;
    uint16_t* styles = nullptr;
    // Releases everything on each way out of WriteSketchBody, including the font and ordinal
    // tables, which are shared. A second write or read must therefore not start while this one
    // runs.
    ~WriteState() {
        MemFree(items);
        MemFree(styles);
        FontTableFree();
        DocOrdinalsEnd();
    }
};

int WriteSketchBody(StreamHandle s, SketchRecord* sketch, const StreamVersionInfo& v,
                    BusyTracker* busy, WriteState& ws) {
    bool page = v.sectionKind == SectionPage;
    uint32_t count = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        ++count;
    // The table is sized for every object before any is written; ordinals are then given one by
    // one as objects reach the stream.
    if (DocOrdinalsBeginWrite(count)) return StatusNoMemory;
    // One extra entry keeps the request above zero bytes for a sketch without objects.
    ws.items = static_cast<FontCollectItem*>(MemAlloc((count + 1) * sizeof(FontCollectItem), 0));
    ws.styles = static_cast<uint16_t*>(MemAlloc((count + 1) * sizeof(uint16_t), 0));
    if (!ws.items || !ws.styles) return StatusNoMemory;
    uint32_t i = 0;
    // Every object with a text of its own has its style in the lists, written with it or not:
    // a page of unlabelled points still has its lists.
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next, ++i) {
        const bool hasText = KindIsValid(o->kind) && KindTable[o->kind].textClass < 5;
        // Fonts the text uses inside, beside its style's, are listed too.
        const auto fonts = KindIsValid(o->kind) && KindTextInterfaceOf(o->kind)
                               ? CoreHooksTable.textFonts
                               : nullptr;
        ws.items[i] = {hasText ? ObjStoredTextStyle(o) : nullptr, fonts, o};
    }
    // Entry i of the styles belongs to the i-th object of the list, so the writing loop below must
    // walk the list in the same order. Nothing has been written up to here, so running out of
    // memory leaves the stream untouched.
    if (FontTableCollect(ws.items, count, ws.styles)) return StatusNoMemory;
    sketch->objectCount = int32_t(count);

    // The header stores the scroll position from this rectangle, so it is brought up to date
    // before the header is written.
    PortUpdateVisibleRect(sketch);
    // The header's position is kept in case it must be written again with a lower count.
    uint32_t headerAt = 0;
    int status = StreamTell(s, &headerAt);
    if (status) return status;
    if (StatusRaise(status, SketchHeaderRecordWrite(s, sketch, v))) return status;
    if (sketch->name && StatusRaise(status, DocChunkString(StringRecordSerialize, sketch->name, s,
                                                           SketchTagName, &v)))
        return status;
    if (page) {
        if (StatusRaise(status, WriteCounters(s, sketch, v))) return status;
        if (StatusRaise(status, DocChunkString(StringRecordSerialize, kSketchBuildTag, s,
                                               SketchTagBuildTag, &v)))
            return status;
        uint8_t dpi[4];
        LePutU32(dpi, uint32_t(PrefsGlobal().activeResolution));
        if (StatusRaise(status, StreamWriteChunk(s, 4, SketchTagResolution, dpi))) return status;
    }
    if (StatusRaise(status, FontTableWriteNames(s, IsHandheld(v)))) return status;
    // Tools, and pages of documents below version 2, carry no preferences group.
    if (page && v.docVersion >= 2) {
        PrefsDocGroup group = PrefsOf(*sketch);
        if (StatusRaise(status, PrefsWriteDocGroup(s, &group))) return status;
    }

    uint32_t written = 0;
    bool leftOut = false;
    i = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next, ++i) {
        if (busy) PortPollBusy(int(i), busy);
        int st = DocWriteObject(s, o, page, &v, ws.styles[i]);
        // An object that cannot be written is no failure of the whole sketch: it gets no ordinal,
        // and the ones after it close the gap. With A, B and C and B left out, A is 1, C is 2 and
        // the header count ends at 2.
        if (st == StatusCannotWrite) {
            leftOut = true;
            --sketch->objectCount;
            StatusRaise(status, st);
            continue;
        }
        if (StatusRaise(status, st)) return status;
        // The number is given only after the object is written, so it matches the position at
        // which a reader counts the object.
        DocOrdinalSet(o, ++written);
    }

    if (page) {
        if (StatusRaise(status, WriteSelection(s, sketch))) return status;
        // The handheld header has no field for the page id, so a nonzero id goes into a chunk of
        // its own.
        if (IsHandheld(v) && sketch->pageId) {
            uint8_t b[2];
            LePutU16(b, sketch->pageId);
            if (StatusRaise(status, StreamWriteChunk(s, 2, SketchTagPageId, b))) return status;
        }
        const MarkSlot& mark = sketch->marks.slots[MarkSlotCoordSystem];
        // Only a mark in the set state counts. An object without an ordinal was not written, so
        // the record is left out instead of pointing nowhere.
        uint32_t system = mark.state == MarkSet3 ? DocObjectOrdinal(mark.object) : 0;
        if (system &&
            StatusRaise(status, WriteOrdinals(s, SketchTagCoordSystem, &system, 1, false)))
            return status;
    } else {
        if (StatusRaise(status, WriteGivens(s, sketch))) return status;
        // The hook runs before toolComment is looked at, so that a comment it stores in the sketch
        // is the one written.
        if (CoreHooksTable.storeComment) CoreHooksTable.storeComment(sketch);
        if (sketch->toolComment &&
            StatusRaise(status, DocChunkString(StringRecordSerialize, sketch->toolComment, s,
                                               SketchTagToolComment, &v)))
            return status;
    }
    uint32_t endTag = page ? SketchTagPageEnd : SketchTagToolEnd;
    if (StatusRaise(status, StreamWriteChunk(s, 0, endTag, nullptr))) return status;

    if (leftOut) {
        // The header again, with the object count lowered by what was left out.
        uint32_t end = 0;
        if (StatusRaise(status, StreamTell(s, &end))) return status;
        // The header has a fixed size, so the second one covers the first exactly and moves
        // nothing after it.
        if (StatusRaise(status, StreamSeek(s, int32_t(headerAt), 0))) return status;
        int st = SketchHeaderRecordWrite(s, sketch, v);
        // The first header write has already reported clamped values; only another outcome is new.
        if (st != StatusValuesClamped) StatusRaise(status, st);
        // The stream returns to its end, so that whatever the caller writes next follows the end
        // chunk.
        StatusRaise(status, StreamSeek(s, int32_t(end), 0));
    }
    return status;
}

int WriteSketch(StreamHandle s, SketchRecord* sketch, const StreamVersionInfo& v,
                BusyTracker* busy) {
    // The scope is declared before the write state, so the state is destroyed first, while this
    // sketch is still current.
    SketchCurrentScope scope(sketch);
    WriteState ws;
    return WriteSketchBody(s, sketch, v, busy, ws);
}

// ---- reading ---------------------------------------------------------------------------------

struct ReadContext {
    StreamHandle s;
    SketchRecord* sketch;
    StreamVersionInfo v;
    // Also true for an older format, whatever the section kind says.
    bool page;
    // Zero while the encoding is unknown; the build tag may fill it in during reading.
    int* encoding;
    BusyTracker* busy;
};

int SkipChunk(StreamHandle s) { return StreamSkipChunks(s, 1, true); }

int ReadSelection(ReadContext& c) {
    const uint8_t* d;
    uint32_t t, n;
    int st = StreamReadChunk(c.s, &t, &n, &d);
    if (st) return st;
    // Ordinals that lead to no object are passed over, and a tail shorter than four bytes is
    // ignored: a body of 10 bytes gives two ordinals. The file lists the oldest first, so adding
    // in file order rebuilds the order of selection.
    for (uint32_t i = 0; i + 4 <= n; i += 4) {
        int ost = StatusOk;
        ObjectRecord* o = DocObjectAt(LeGetU32(d + i), &ost);
        if (o) SelAdd(o);
    }
    return StatusOk;
}

// Takes the text up to its first zero byte and ignores the rest; a body without one is damaged.
// The old string is freed only once the new copy exists, so a failure leaves it in place.
int ReadString(StreamHandle s, char** out) {
    const uint8_t* d;
    uint32_t t, n;
    int st = StreamReadChunk(s, &t, &n, &d);
    if (st) return st;
    const void* nul = n ? std::memchr(d, 0, n) : nullptr;
    if (!nul) return StatusDamaged;
    size_t length = size_t(static_cast<const uint8_t*>(nul) - d);
    char* text = static_cast<char*>(MemAlloc(length + 1, 0));
    if (!text) return StatusNoMemory;
    std::memcpy(text, d, length + 1);
    MemFree(*out);
    *out = text;
    return StatusOk;
}

// Handles one chunk, or sets endOfRun and leaves the chunk unread when it belongs to the objects
// or the end. Exact tags are tested before the number ranges, so a new tag must be placed above
// the ranges.
int ReadSideChunk(ReadContext& c, SidePhase phase, uint32_t tag, bool* endOfRun) {
    StreamHandle s = c.s;
    SketchRecord* sketch = c.sketch;
    *endOfRun = false;
    if (tag == SketchTagName) return ReadString(s, &sketch->name);
    if (tag == SketchTagSkipped || tag == SketchTagResolution) return SkipChunk(s);
    if (tag == FontTagName || tag == FontTagStyle) {
        if (phase != PhaseBefore) {
            int st = SkipChunk(s);
            return st ? st : StatusDataLonger;
        }
        return tag == FontTagName ? FontTableReadNames(s) : FontTableReadStyles(s);
    }
    // Packed counters are accepted only in a handheld section; anywhere else they mean a damaged
    // stream.
    if (tag == SketchTagHandheldCounters)
        return IsHandheld(c.v) ? ReadHandheldCounters(s, sketch) : StatusDamaged;
    if (tag >= SketchTagCounterLast && tag <= SketchTagCounterEnd)
        return ReadCounter(s, sketch, tag);
    if (tag == SketchTagSelection) {
        if (!c.page) return SkipChunk(s);
        if (phase != PhaseAfter) {
            int st = SkipChunk(s);
            return st ? st : StatusDataLonger;
        }
        return ReadSelection(c);
    }
    // The top bit is set on the id as it is read, so a stored 5 becomes 32773.
    if (tag == SketchTagPageId) {
        if (!c.page) return SkipChunk(s);
        const uint8_t* d;
        uint32_t t, n;
        int st = StreamReadChunk(s, &t, &n, &d);
        // A body too short for an id carries none.
        if (!st && n >= 2) sketch->pageId = uint16_t(LeGetU16(d) | 0x8000);
        return st;
    }
    if (tag == SketchTagDefaultColour) {
        const uint8_t* d;
        uint32_t t, n;
        int st = StreamReadChunk(s, &t, &n, &d);
        // The body is a two-byte colour index followed by the colour's bytes. An index of 9 or
        // more, or a short body, changes nothing.
        if (!st && n >= 6 && LeGetU16(d) < 9)
            PortColorFromBytes(&sketch->colors[LeGetU16(d)], d + 2);
        return st;
    }
    if (tag == SketchTagBuildTag) {
        char* build = nullptr;
        int st = ReadString(s, &build);
        // An encoding that is already known, for instance from the caller, wins over the build
        // tag.
        if (!st && *c.encoding == 0) {
            if (std::strstr(build, "_M_"))
                *c.encoding = CharsetMacRoman;
            else if (std::strstr(build, "_W_"))
                *c.encoding = CharsetWindowsWestern;
        }
        MemFree(build);
        // The tag only helps to choose an encoding, so an unterminated one does not make the
        // sketch unreadable.
        return st == StatusDamaged ? StatusOk : st;
    }
    if (tag == SketchTagCoordSystem) {
        if (!c.page) return SkipChunk(s);
        const uint8_t* d;
        uint32_t t, n;
        int st = StreamReadChunk(s, &t, &n, &d);
        if (st) return st;
        if (n != 4) return StatusDamaged;
        int ost = StatusOk;
        ObjectRecord* o = DocObjectAt(LeGetU32(d), &ost);
        if (o) MarkSet(MarkSlotCoordSystem, o, 0);
        return StatusOk;
    }
    if (tag == SketchTagToolComment) {
        if (c.page) return SkipChunk(s);
        return ReadString(s, &sketch->toolComment);
    }
    if (tag >= 10001 && tag <= 19999) {
        // The group is copied out, changed by this chunk and copied back, so settings from earlier
        // chunks are kept.
        PrefsDocGroup group = PrefsOf(*sketch);
        int st = PrefsReadDocChunk(s, &group);
        PrefsInto(*sketch, group);
        return st;
    }
    // Tags below 8000 that were not handled above end the run; the chunk stays in the stream for
    // the caller.
    if (tag < 8000) {
        *endOfRun = true;
        return StatusOk;
    }
    int st = SkipChunk(s);
    if (st) return st;
    // An unknown chunk is skipped either way, but only one tagged 8000 to 8999 leaves a notice:
    // 8500, if not handled above, does, and 20000 does not.
    return tag < 9000 ? StatusDataLonger : StatusOk;
}

// Runs side chunks until an object or end chunk. Notices are kept and the run goes on (stopping
// at a notice would read the next side chunk as an object); a fatal status ends it.
int ReadSideChunks(ReadContext& c, SidePhase phase) {
    int status = StatusOk;
    for (;;) {
        uint32_t tag = StreamPeekChunkTag(c.s);
        // A zero tag means there is no chunk to look at. Without a stream error this is no failure
        // here; the caller's next read finds the end of the data.
        if (tag == 0) {
            int e = StreamGetError(c.s);
            if (e) StatusRaise(status, e);
            return status;
        }
        bool end = false;
        if (StatusRaise(status, ReadSideChunk(c, phase, tag, &end)) || end) return status;
    }
}

// Builds a tool's step array and its given pairs, so all objects must have been read. The givens
// that resolve must match the independent objects in number, or the tool is damaged.
int ReadGivens(ReadContext& c, uint32_t objectsRead) {
    SketchRecord* sketch = c.sketch;
    const uint8_t* d;
    uint32_t t, n;
    if (StreamPeekChunkTag(c.s) != SketchTagToolGivens) {
        int e = StreamGetError(c.s);
        return e ? e : StatusDamaged;
    }
    int st = StreamReadChunk(c.s, &t, &n, &d);
    if (st) return st;
    uint32_t freeCount = 0, total = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next, ++total)
        if (o->production == ProdIndependent) ++freeCount;
    if (objectsRead == 0 || total == 0 || freeCount == 0) return StatusDamaged;
    if (n < 4) return StatusDamaged;
    uint32_t count = LeGetU32(d);
    // The list may be longer than the number of independent objects, since some entries may not
    // resolve. The size is computed in 64 bits: a count of 1073741824 times 4 would wrap to zero
    // in 32 bits.
    if (count < freeCount || n < 4 + uint64_t(4) * count) return StatusDamaged;

    // The extra slot holds the null that ends the array.
    auto* steps = static_cast<ObjectRecord**>(MemAlloc((total + 1) * sizeof(ObjectRecord*), 0));
    auto* pairs = static_cast<ToolGivenPair*>(MemAlloc(freeCount * sizeof(ToolGivenPair), MemZero));
    if (!steps || !pairs) {
        MemFree(steps);
        MemFree(pairs);
        return StatusNoMemory;
    }
    uint32_t i = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next, ++i) {
        steps[i] = o;
        o->toolGiven = int32_t(i);
    }
    steps[total] = nullptr;
    MemFree(sketch->toolSteps);
    MemFree(sketch->toolPairs);
    // The sketch takes over both arrays before the givens are resolved, so the returns below do
    // not free them. The pair count stays zero until the list has proved complete.
    sketch->toolSteps = steps;
    sketch->toolPairs = pairs;
    sketch->toolPairCount = 0;
    uint32_t givens = 0;
    for (uint32_t k = 0; k < count; ++k) {
        int ost = StatusOk;
        ObjectRecord* o = DocObjectAt(LeGetU32(d + 4 + 4 * k), &ost);
        if (!o) continue;
        // With three independent objects, a list of four passes if one entry leads to no object,
        // but a fourth that does resolve is damage.
        if (givens == freeCount) return StatusDamaged;
        pairs[givens++] = {o, o->type};
    }
    if (givens < freeCount) return StatusDamaged;
    sketch->toolPairCount = int32_t(givens);
    if (CoreHooksTable.sortGivens) {
        CoreHooksTable.sortGivens(sketch);
        // The types are taken again after the hook, so that the pairs agree with the objects as it
        // left them.
        for (uint32_t k = 0; k < givens; ++k)
            pairs[k].type = pairs[k].object->type;
    }
    // Calculations among the first steps show their label as their value.
    if (c.v.sectionVersion <= 4 && CoreHooksTable.setValueLabelMode) {
        for (uint32_t k = 0; k < givens && k < total; ++k)
            if (steps[k]->kind == KindCalc) CoreHooksTable.setValueLabelMode(steps[k], 3);
    }
    return StatusOk;
}

// Converts the comment, the name and the texts of each object in place. The address of the pointer
// is passed because the translated text may need another block.
void ReencodeTexts(SketchRecord* sketch, int from) {
    auto reencode = [&](char** text) {
        if (!*text) return;
        uint32_t length = 0;
        CharsetTranslateHandle(text, uint32_t(std::strlen(*text)), true, &length, from,
                               kCharsetThisBuild, 0);
    };
    reencode(&sketch->toolComment);
    reencode(&sketch->name);
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        KindReencode(o, o->kind, from, kCharsetThisBuild);
}

int ReadSketchBody(ReadContext& c) {
    StreamHandle s = c.s;
    SketchRecord* sketch = c.sketch;
    uint32_t count = 0;
    if (StreamPeekChunkTag(s) != SketchTagPageStart &&
        StreamPeekChunkTag(s) != SketchTagToolStart) {
        int e = StreamGetError(s);
        return e ? e : StatusDamaged;
    }
    int status = SketchHeaderRecordRead(s, sketch, c.v, &count);
    if (StatusIsFatal(status)) return status;
    // The table must exist before the first side chunks, which fill it with names and styles.
    if (FontTableCreate(&c.v)) return StatusNoMemory;
    int st = ReadSideChunks(c, PhaseBefore);
    uint32_t objectsRead = 0;
    bool endedEarly = false;
    // Decides what a fatal code means and returns true when reading must stop. A page whose data
    // runs out keeps what was read so far; a tool needs its givens, so for a tool the same code is
    // an error.
    auto early = [&](int code) {
        if (code == StatusEndOfData && c.page) {
            endedEarly = true;
            return false;
        }
        return StatusRaise(status, code);
    };
    if (StatusIsFatal(st)) {
        if (early(st)) return status;
    } else {
        StatusRaise(status, st);
    }

    if (!endedEarly) {
        // Every object takes at least a header chunk, so no more objects than that can follow:
        // the ordinal table is sized by what the stream can hold, never by a hostile count.
        uint32_t size = 0, here = 0, room = count;
        if (!StreamSize(s, &size) && !StreamTell(s, &here) && size >= here &&
            room > (size - here) / kSmallestObjectBytes)
            room = (size - here) / kSmallestObjectBytes;
        if (DocOrdinalsBeginRead(room)) return StatusNoMemory;
        for (uint32_t i = 1; i <= count && !endedEarly; ++i) {
            if (StatusRaise(status, StreamProgressStep(s, c.busy))) return status;
            st = DocReadObject(s, i, &c.v);
            if (StatusIsFatal(st)) {
                if (early(st)) return status;
                break;
            }
            StatusRaise(status, st);
            // Skipped objects do not count, so this tells a partly read page from one that gave
            // nothing.
            if (st != StatusObjectsSkipped) ++objectsRead;
            // The run after the last object is left to the PhaseAfter call below; read as
            // PhaseBetween, the selection would be skipped.
            if (i < count) {
                st = ReadSideChunks(c, PhaseBetween);
                if (StatusIsFatal(st) ? early(st) : StatusRaise(status, st)) return status;
            }
        }
    }
    if (!endedEarly) {
        st = ReadSideChunks(c, PhaseAfter);
        if (StatusIsFatal(st) ? early(st) : StatusRaise(status, st)) return status;
    }
    if (!c.page && !endedEarly) {
        if (StatusRaise(status, ReadGivens(c, objectsRead))) return status;
        // The writer puts the tool comment after the givens, so a second run of side chunks is
        // needed.
        st = ReadSideChunks(c, PhaseAfter);
        if (StatusRaise(status, st)) return status;
    }
    if (!endedEarly) {
        uint32_t tag = 0, n = 0;
        const uint8_t* d;
        st = StreamReadChunk(s, &tag, &n, &d);
        // A page that lacks its end chunk because the data ran out is still kept, but a different
        // chunk in its place is damage.
        if (st) {
            if (early(st)) return status;
        } else if (tag != (c.page ? SketchTagPageEnd : SketchTagToolEnd)) {
            return StatusRaise(status, StatusDamaged), status;
        }
    }
    // A page cut short reports skipped objects if at least one was read, and unopened portions if
    // none was.
    if (endedEarly)
        StatusRaise(status, objectsRead > 0 ? StatusObjectsSkipped : StatusPortionsNotOpened);
    // Conversion waits until everything is read, because the encoding may become known late: the
    // sketch name is written ahead of the build tag.
    if (*c.encoding && CharsetHasTable(*c.encoding, kCharsetThisBuild))
        ReencodeTexts(sketch, *c.encoding);
    if (c.page) SketchRecomputeAll(0);
    return status;
}

} // namespace

int DocWriteSketchEx(StreamHandle s, SketchRecord* sketch, bool handheld, bool markSaved,
                     BusyTracker* busy) {
    int st = WriteSketch(s, sketch, handheld ? kSketchHandheldVersion : kSketchPageVersion, busy);
    // The saved point moves only when the write did not fail; notices, such as objects left out,
    // do not hold it back.
    if (markSaved && !StatusIsFatal(st)) sketch->undoSaved = sketch->undoLast;
    return st;
}

// Writes the tool layout and leaves the sketch's saved point alone.
int DocWriteSketch(StreamHandle s, SketchRecord* sketch, BusyTracker* busy) {
    return WriteSketch(s, sketch, kSketchToolVersion, busy);
}

// On success the caller receives a new sketch through out; on a fatal status out is null and the
// half-built sketch is destroyed. The version must be given even for an older format, since it is
// read before the format is tested.
int DocReadSketch(StreamHandle s, SketchRecord** out, DocumentRecord* document, void* host,
                  int olderFormat, const StreamVersionInfo* version, BusyTracker* busy,
                  int* textEncoding) {
    *out = nullptr;
    SketchRecord* sketch = SketchCreate(0, document);
    if (!sketch) return StatusNoMemory;
    sketch->host = host;
    int encoding = textEncoding ? *textEncoding : 0;
    int status;
    {
        // Reading creates objects and lists, which must land in the new sketch's pool. The block
        // ends before a failed sketch is destroyed, so the previous sketch is current again by
        // then.
        SketchCurrentScope scope(sketch);
        ReadContext c{s,         sketch,
                      *version,  version->sectionKind == SectionPage || olderFormat != 0,
                      &encoding, busy};
        int32_t context = sketch->constructionContext;
        // Holds 1 while a page is read and 2 while a tool is; the former value returns once
        // reading ends, whether or not it succeeded.
        sketch->constructionContext = c.page ? 1 : 2;
        if (olderFormat) {
            status = CoreHooksTable.legacyRead
                         ? CoreHooksTable.legacyRead(s, sketch, busy, &encoding)
                         : StatusOtherVersion;
        } else {
            status = ReadSketchBody(c);
        }
        sketch->constructionContext = context;
        DocOrdinalsEnd();
        FontTableFree();
    }
    // The encoding is passed back even when reading failed.
    if (textEncoding) *textEncoding = encoding;
    if (StatusIsFatal(status)) {
        SketchDestroy(sketch);
        return status;
    }
    // A sketch just read counts as saved, including whatever undo record reading may have left
    // last.
    sketch->undoSaved = sketch->undoLast;
    *out = sketch;
    return status;
}
