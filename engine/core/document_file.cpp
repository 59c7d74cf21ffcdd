/*
 * Reads and writes a document as a magic, a header chunk with section counts, and sections made of
 * a version chunk, a body and an end chunk. DocOpenFile goes through DocOpenStream and
 * DocReadStream to DocReadHeader, whose status and counts steer ReadSections; there each version
 * chunk decides whether its body is read or skipped. One status is raised along the way: a fatal
 * one discards the document, a lesser one is returned with it, next to a copy flag and perhaps a
 * text from the file. Saving writes the same layout to a temporary file, which replaces the target
 * only on commit.
 */
#include "engine/core/document_file.h"

#include "engine/core/alert.h"
#include "engine/core/byte_order.h"
#include "engine/core/charset.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr char kMagic[4] = {'K', 'R', 'V', '4'};
constexpr uint32_t kVersionFixedBytes = 16;
constexpr int kMaxVersionText = 255;

// The loop stops at the end of the shorter text, and the last comparison holds only when both have
// ended, so "kr" does not match "kr4". The casts are needed because tolower is undefined for
// negative char values.
bool SameTextAnyCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Messages of the busy indicator (string list 19).
constexpr int kBusyReading = 1;
constexpr int kBusyReadingTools = 4;

// The values stand as such in the version chunk. 4 is also written, for tools and blocks; on
// reading it changes nothing and only lets its text through.
enum DocAction : int { ActionNone = 0, ActionRefuse = 1, ActionCopyNewPage = 2, ActionCopy = 3 };

// Reads one chunk whose body does not matter. A read error is returned as it is; another tag means
// the sections are out of step.
int ReadChunkTagged(StreamHandle s, uint32_t tag) {
    uint32_t got = 0, n = 0;
    const uint8_t* d;
    int st = StreamReadChunk(s, &got, &n, &d);
    if (st) return st;
    return got == tag ? StatusOk : StatusDamaged;
}

// Keeps the text of the section with the highest status met so far.
struct MessageKeeper {
    char* text = nullptr;
    int status = -1;
    // Takes ownership of the candidate, kept or not. The start value -1 lets the first one in, and
    // on equal status the later section wins, even when it brings no text.
    void Offer(char* candidate, int candidateStatus) {
        if (candidateStatus >= status) {
            MemFree(text);
            text = candidate;
            status = candidateStatus;
        } else {
            MemFree(candidate);
        }
    }
};

} // namespace

int DocReadPageSection(StreamHandle s, DocumentRecord* d, void* owner, SketchRecord** page,
                       int older, const StreamVersionInfo* v, BusyTracker* busy, int* encoding) {
    *page = nullptr;
    SketchRecord* read = nullptr;
    // A sketch may come back together with a lesser status. It is then kept as a page and the
    // status passed on, so callers look at the page as well as at the result.
    int st = DocReadSketch(s, &read, d, owner, older, v, busy, encoding);
    if (!read) return st;
    // Attaching gives the page a new id when it has none or one another page has.
    if (DocAttach(d, read, DocArrayPages, owner)) {
        // Nothing else owns the sketch until it is attached.
        SketchDestroy(read);
        return StatusNoMemory;
    }
    *page = read;
    return st;
}

namespace {

int ReadSections(StreamHandle s, DocumentRecord* d, int* copy, void* owner, int toolOnly,
                 int headerStatus, int sections, int docVersion, int* encoding, BusyTracker* busy,
                 MessageKeeper& message, bool* copyModified) {
    // The two older forms are one bare sketch without version and end chunks, and older turns the
    // reading of both off below. StatusOlderVersion still has regular sections and is only carried
    // into the result.
    int status = headerStatus == StatusOlderSketch || headerStatus == StatusOlderScript
                     ? headerStatus
                     : StatusOk;
    bool older = status != StatusOk;
    if (headerStatus == StatusOlderVersion) status = headerStatus;
    // Indexed by section kind. Kinds from 5 up never get this far, because DocVersionRead gives
    // them a non-zero status.
    int counted[5] = {};
    for (int i = 0; i < sections; ++i) {
        int kind = 0, action = 0, sectionStatus = StatusOk;
        StreamVersionInfo v{};
        char* text = nullptr;
        // Asked before a section is begun, which is where a cancel ends the loop. StatusRaise
        // merges a new status into the running one, and a true result stops the reading.
        if (StatusRaise(status, StreamProgressStep(s, busy))) break;
        if (older) {
            // The version information the file lacks is made up from the header's status, and such
            // a file is taken as a copy.
            kind = headerStatus == StatusOlderSketch ? SectionPageKind : SectionToolKind;
            action = ActionCopy;
            v = {kind, 0, docVersion};
        } else {
            sectionStatus = DocVersionRead(s, &kind, &action, &v, &text, docVersion);
        }
        // The keeper now owns the text, so no path below frees it.
        message.Offer(text, sectionStatus);
        // Applies even when the section is then left out. copyModified keeps DocReadStream from
        // clearing the modified flag when everything else went well.
        if (action == ActionCopy) {
            *copy = 1;
            d->modified = 1;
            *copyModified = true;
        }
        // For a kind or version that cannot be read, DocVersionRead has already gone past the end
        // chunk, so the next pass starts at the next version chunk.
        if (sectionStatus) {
            if (StatusRaise(status, sectionStatus)) break;
            continue;
        }
        int st = StatusOk;
        if (kind == SectionPageKind) {
            if (toolOnly) {
                // Stops in front of the end chunk, which is then read below just as after a body
                // that was used.
                st = DocSkipSection(s);
            } else {
                SketchRecord* page = nullptr;
                st = DocReadPageSection(s, d, owner, &page, older, &v, busy, encoding);
                if (page) {
                    ++counted[kind];
                    if (action == ActionCopyNewPage || action == ActionCopy) *copy = 1;
                    if (action == ActionCopyNewPage) SketchSetName(page, nullptr);
                }
            }
        } else if (kind == SectionToolKind) {
            // Tool sections before version 4 are passed over. The loss is reported unless the
            // skipping itself failed, whose code matters more.
            if (v.sectionVersion < 4) {
                st = DocSkipSection(s);
                if (!st) st = StatusPortionsNotOpened;
            } else {
                SketchRecord* tool = nullptr;
                st = DocReadSketch(s, &tool, d, owner, 0, &v, busy, encoding);
                if (tool) {
                    // Until the tool list has taken it, the tool belongs to this loop and has to
                    // be destroyed on failure.
                    if (DocAttach(d, tool, DocArrayTools, owner)) {
                        SketchDestroy(tool);
                        st = StatusNoMemory;
                    } else {
                        ++counted[kind];
                    }
                }
            }
        } else if (kind == SectionBlock) {
            if (!toolOnly) {
                st = DocReadBlockSection(s, d);
                if (!StatusIsFatal(st)) ++counted[kind];
            } else {
                st = DocSkipSection(s);
            }
        } else if (kind == SectionUnsupported && !toolOnly) {
            ++counted[kind];
        }
        if (StatusRaise(status, st)) break;
        if (older) continue;
        st = ReadChunkTagged(s, DocTagSectionEnd);
        // Once something has been left out, running into the end of the data here adds no news,
        // and the status stays as it is.
        if (st == StatusEndOfData &&
            (status == StatusObjectsSkipped || status == StatusPortionsNotOpened))
            continue;
        // A missing end chunk is damaged framing; other read failures keep their code.
        if (StatusRaise(status, st == StatusEndOfData ? StatusDamaged : st)) break;
    }
    // Unsupported sections are kept as a bare number, without items. DocReadStream uses it to tell
    // whether anything was found at all.
    if (!toolOnly) d->arrays[DocArrayUnsupported].count = counted[SectionUnsupported];
    return status;
}

} // namespace

// All fields are little-endian words, the page sizes signed. Bytes 10 and 11 are reserved and
// passed over.
void DocHeaderFromBytes(const uint8_t b[kDocHeaderBytes], DocHeader* h) {
    *h = {LeGetU16(b),      LeGetU16(b + 2),  LeGetU16(b + 4),  LeGetU16(b + 6),
          LeGetU16(b + 8),  LeGetU16(b + 12), LeGetU16(b + 14), LeGetU16(b + 16),
          LeGetS16(b + 18), LeGetS16(b + 20), LeGetU16(b + 22)};
}

void DocHeaderToBytes(const DocHeader& h, uint8_t b[kDocHeaderBytes]) {
    std::memset(b, 0, kDocHeaderBytes); // the reserved fields
    // The order of this list is the file layout, since word i goes to offset 2 * i. The 0 in sixth
    // place keeps showPageTabs at offset 12, where DocHeaderFromBytes looks for it.
    const uint16_t words[] = {h.formatVersion,
                              h.pages,
                              h.tools,
                              h.blocks,
                              h.unsupported,
                              0,
                              h.showPageTabs,
                              h.minimumReader,
                              h.currentPage,
                              uint16_t(h.pageWidth),
                              uint16_t(h.pageHeight),
                              h.textEncoding};
    for (size_t i = 0; i < std::size(words); ++i)
        LePutU16(b + 2 * i, words[i]);
}

// Leaves the stream at the first section. The results are zeroed before anything is read, and d
// may be null when only the header is wanted. For the older forms the status tells the caller
// which one it is, with a single section.
int DocReadHeader(StreamHandle s, DocumentRecord* d, int* sections, int* docVersion,
                  int* currentPage, int* encoding) {
    *sections = 0;
    *docVersion = 0;
    *currentPage = 0;
    *encoding = 0;
    uint8_t magic[4];
    int st = StreamRead(s, magic, 4);
    if (st) return st;
    if (std::memcmp(magic, "KRVk", 4) == 0) {
        *sections = 1;
        *encoding = CharsetWindowsWestern;
        return StatusOlderSketch;
    }
    if (std::memcmp(magic, "KRVc", 4) == 0) {
        *sections = 1;
        return StatusOlderScript;
    }
    if (std::memcmp(magic, kMagic, 4) != 0) {
        // Without a known magic, only two zero bytes and a third with its top two bits clear can
        // still be a document.
        if (magic[0] || magic[1] || (magic[2] & 0xC0)) return StatusNotDocument;
        uint8_t b[2];
        st = StreamRead(s, b, 2);
        if (st) return st;
        // Big-endian, unlike the header: bytes 00 0B give 11, which is read as an older sketch,
        // while 9 gives StatusOldestVersion and 13 StatusOtherVersion.
        int version = b[0] << 8 | b[1];
        if (version == 0) return StatusNotDocument; // zeros: no version ever wrote that
        if (version < 10) return StatusOldestVersion;
        if (version > 12) return StatusOtherVersion;
        *sections = 1;
        *encoding = CharsetMacRoman;
        return StatusOlderSketch;
    }
    // Zeroed first, so that a field the chunk does not supply reads as 0.
    uint8_t h[kDocHeaderBytes] = {};
    uint32_t tag = 0, length = 0;
    st = StreamReadChunkFixed(s, &tag, &length, h, kDocHeaderBytes);
    if (StatusIsFatal(st)) return st;
    if (tag != DocTagHeader) return StatusOtherVersion;
    int status = st == StatusDataLonger ? StatusDataLonger : StatusOk;
    DocHeader header;
    DocHeaderFromBytes(h, &header);
    const int format = header.formatVersion;
    // The file names the lowest version that may read it, and that number decides on refusal, not
    // the format itself. A newer format that admits this reader gets StatusDataLonger instead.
    if (header.minimumReader > kDocFormatVersion) return StatusOtherVersion;
    if (format > kDocFormatVersion)
        StatusRaise(status, StatusDataLonger);
    else if (format < kDocFormatVersion)
        StatusRaise(status, StatusOlderVersion);
    *docVersion = format;
    *sections = header.pages + header.tools + header.blocks + header.unsupported;
    *currentPage = header.currentPage;
    *encoding = header.textEncoding >= CharsetCodeCount ? 0 : header.textEncoding;
    if (d) {
        // Room is made for the announced counts at once instead of step by step. They are 16-bit
        // values, well below the ceiling in DocArrayReserve. On failure the document stays with
        // the caller, who frees it.
        if ((header.pages && DocArrayReserve(d, DocArrayPages, header.pages)) ||
            (header.tools && DocArrayReserve(d, DocArrayTools, header.tools)) ||
            (header.blocks && DocArrayReserve(d, DocArrayBlocks, header.blocks)))
            return StatusNoMemory;
        d->showPageTabs = header.showPageTabs;
        // Format 1 leaves the default size as it was. Later ones are raised to at least 50: 0 and
        // -3 become 50, 612 stays.
        if (format > 1) {
            int w = header.pageWidth, hgt = header.pageHeight;
            d->defaultPageWidth = int16_t(w < 50 ? 50 : w);
            d->defaultPageHeight = int16_t(hgt < 50 ? 50 : hgt);
        }
    }
    return status;
}

// Reads a section's version chunk and decides whether its body can be used. With StatusOk the
// stream stands at the body; for a kind or version that cannot be read it stands behind the end
// chunk. A text handed out in message is the caller's to free.
int DocVersionRead(StreamHandle s, int* sectionKind, int* action, StreamVersionInfo* version,
                   char** message, int docVersion) {
    *action = ActionNone;
    *message = nullptr;
    uint32_t tag = 0, n = 0;
    const uint8_t* d = nullptr;
    int st = StreamReadChunk(s, &tag, &n, &d);
    // The header promised more sections than the file holds. What has been read so far is kept, as
    // a copy.
    if (st == StatusEndOfData) {
        *action = ActionCopy;
        return StatusPortionsNotOpened;
    }
    if (st) return st;
    if (tag != DocTagVersion || n < kVersionFixedBytes) return StatusDamaged;
    // The three counted texts must lie inside the body.
    const uint8_t* texts[3];
    int lengths[3];
    uint32_t at = kVersionFixedBytes;
    for (int i = 0; i < 3; ++i) {
        // The padding of the text before may carry the offset past the end of the body, and n - at
        // would then wrap.
        if (at > n) return StatusDamaged;
        // Called without a buffer to measure only: the result is the text's length plus 1, and 0
        // is taken as damage.
        int got = PortGetCountedString(nullptr, 0, d + at, int(n - at));
        if (got == 0) return StatusDamaged;
        texts[i] = d + at + 2;
        lengths[i] = got - 1;
        // A text takes two count bytes, itself and one or two bytes more to an even size: lengths
        // 4 and 5 both advance by 8, an empty text by 4.
        at += uint32_t(lengths[i]) - (uint32_t(lengths[i]) & 1) + 4;
    }
    int kind = LeGetU16(d);
    int sectionVersion = LeGetU16(d + 2), minimum = LeGetU16(d + 4);
    // Actions and texts go in parallel: 0 for a reader that does not know the kind, 1 for one too
    // old to read the section, 2 for one that can read it although it is newer.
    int actions[3] = {LeGetU16(d + 6), LeGetU16(d + 8), LeGetU16(d + 10)};
    *sectionKind = kind;
    // A kind below 5 whose current version is 0 counts as unknown too.
    int current = kind < 5 ? kDocCurrentVersions[kind] : 0;
    int status = StatusOk, which = -1;
    if (kind >= 5 || current == 0) {
        status = StatusPortionsNotOpened;
        which = 0;
    } else if (minimum > current) {
        which = 1;
        // Here a refusal, or a document section, makes it a matter of the whole file; any other
        // action gives up this section alone.
        status = actions[1] == ActionRefuse || kind == SectionDocument ? StatusOtherVersion
                                                                       : StatusPortionsNotOpened;
    } else if (sectionVersion > current) {
        // Newer but readable: the status stays StatusOk and the body is read. With a current
        // version of 4, a section of version 5 and minimum 4 comes here, while a minimum of 5 does
        // not.
        which = 2;
    }
    int chosen = which >= 0 ? actions[which] : ActionNone;
    // An action this reader has no meaning for is taken as a refusal, even where the section could
    // have been read.
    if (chosen >= 6) {
        chosen = ActionRefuse;
        status = StatusOtherVersion;
    }
    *action = chosen;
    // Only actions 1 to 4 bring a text, and only when it is not empty. It is cut to 255 bytes, and
    // the terminator is added here.
    if (which >= 0 && chosen >= 1 && chosen <= 4 && lengths[which] > 0) {
        int length = lengths[which] > kMaxVersionText ? kMaxVersionText : lengths[which];
        char* text = static_cast<char*>(MemAlloc(size_t(length) + 1, 0));
        if (!text) return StatusNoMemory;
        std::memcpy(text, texts[which], size_t(length));
        text[length] = 0;
        *message = text;
    }
    if (status == StatusOk) {
        *version = {kind, sectionVersion, docVersion};
        return status;
    }
    // Passes over the body and the end chunk. If that fails, the error replaces the status, and
    // the text goes too because it explained the status that is no longer returned.
    st = DocSkipSection(s);
    if (!st) st = ReadChunkTagged(s, DocTagSectionEnd);
    if (st) {
        MemFree(*message);
        *message = nullptr;
        return st;
    }
    return status;
}

int DocVersionWrite(StreamHandle s, const SectionVersion& info) {
    // Room for the fixed part and three texts of full length with their count and padding: 16 + 3
    // * 259 = 793 bytes. Bytes 12 to 15 stay zero.
    uint8_t b[kVersionFixedBytes + 3 * (kMaxVersionText + 4)] = {};
    LePutU16(b, uint32_t(info.sectionKind));
    LePutU16(b + 2, uint32_t(info.version));
    LePutU16(b + 4, uint32_t(info.minimumVersion));
    for (int i = 0; i < 3; ++i)
        LePutU16(b + 6 + 2 * i, uint32_t(info.actions[i]));
    uint32_t at = kVersionFixedBytes;
    for (int i = 0; i < 3; ++i) {
        const char* text = info.texts[i] ? info.texts[i] : "";
        int length = int(std::strlen(text));
        // The same limit as on reading, and the one the buffer above is sized for.
        if (length > kMaxVersionText) length = kMaxVersionText;
        at += uint32_t(PortPutCountedString(b + at, text, length));
    }
    return StreamWriteChunk(s, at, DocTagVersion, b);
}

// Moves to the end chunk of a section without reading it, so that the caller can check it.
int DocSkipSection(StreamHandle s) {
    for (;;) {
        uint32_t tag = StreamPeekChunkTag(s);
        if (tag == DocTagSectionEnd) return StatusOk;
        // A tag of 0 may be a failed peek or a chunk that really has it; only the stream's error
        // tells. Without this test a broken stream would go on as if there were chunks to skip.
        if (tag == 0) {
            int e = StreamGetError(s);
            if (e) return e;
        }
        int st = StreamSkipChunks(s, 1, true);
        if (st) return st;
    }
}

int DocReadBlockSection(StreamHandle s, DocumentRecord* d) {
    uint32_t tag = 0, n = 0;
    void* block = nullptr;
    // Peeks first, so that a chunk of another kind is left unread in the stream.
    if (StreamPeekChunkTag(s) != DocTagBlock) {
        int e = StreamGetError(s);
        return e ? e : StatusDamaged;
    }
    int st = StreamReadChunkAlloc(s, &tag, &n, &block, 0);
    if (st) return st;
    // DocAddBlock makes its own copy, so the block read here is freed whether that worked or not.
    // Without a document the block is read and dropped.
    if (d) st = DocAddBlock(d, block, n);
    MemFree(block);
    if (st) return st;
    return ReadChunkTagged(s, DocTagBlockEnd);
}

int DocReadStream(StreamHandle s, DocumentRecord* d, int* copy, void* owner, char** message,
                  int toolOnly) {
    *copy = 0;
    *message = nullptr;
    int sections = 0, docVersion = 0, current = 0, encoding = 0;
    int status = DocReadHeader(s, d, &sections, &docVersion, &current, &encoding);
    // A tools-only read takes nothing from the older forms. It returns before the busy indicator
    // is started, so there is none to end.
    if ((status == StatusOlderSketch || status == StatusOlderScript) && toolOnly) return status;
    MessageKeeper keeper;
    BusyTracker* busy = nullptr;
    bool copyModified = false;
    // With any other header status no section is read, and the code below works with what the
    // header left.
    if (status == StatusOk || status == StatusOlderVersion || status == StatusOlderSketch ||
        status == StatusOlderScript) {
        uint32_t size = 0;
        StreamSize(s, &size);
        PortBeginBusy(toolOnly ? kBusyReadingTools : kBusyReading, int(size / 16), true, &busy);
        status = ReadSections(s, d, copy, owner, toolOnly, status, sections, docVersion, &encoding,
                              busy, keeper, &copyModified);
    }
    if (!StatusIsFatal(status) && !toolOnly) {
        // Done once the sections are through, when the pages have their final ids and a link can
        // lead to a page that came later in the file.
        for (int i = 0; i < DocPageCount(d); ++i)
            if (CoreHooksTable.linkButtonsResolve)
                CoreHooksTable.linkButtonsResolve(d, DocPageAt(d, i), 0);
        // An index beyond the pages that were read, as can happen when some were left out, falls
        // back to the first page.
        if (current != 0 && current < DocPageCount(d))
            d->currentPage = DocPageAt(d, current);
        else if (DocPageCount(d) > 0)
            d->currentPage = DocPageAt(d, 0);
    }
    if (!StatusIsFatal(status) && !toolOnly) {
        // Tools without a single page have a status of their own, and copy and modified stay as
        // the sections left them.
        if (DocPageCount(d) == 0 && ToolListCount(DocToolList(d)) > 0) {
            status = StatusNoSketches;
        } else if (status == StatusOk) {
            // A section whose action asked for a modified copy keeps it modified.
            if (!copyModified) d->modified = 0;
        } else {
            *copy = 1;
            // With any other status the document may differ from its file, so it is handed over as
            // a changed copy.
            d->modified = 1;
            if (!keeper.text && DocPageCount(d) == 0 && ToolListCount(DocToolList(d)) == 0 &&
                DocBlockCount(d) == 0 && d->arrays[DocArrayUnsupported].count == 0) {
                // Nothing read: a file that broke off before its first section ended is
                // damaged; one whose sections were all of kinds unknown here is from another
                // version.
                uint32_t at = 0, size = 0;
                // The end shows either as the stream's error or as a position that has reached the
                // size.
                const bool cut = status == StatusPortionsNotOpened &&
                                 (StreamGetError(s) == StatusEndOfData ||
                                  (!StreamTell(s, &at) && !StreamSize(s, &size) && at >= size));
                status = cut ? StatusDamaged : StatusOtherVersion;
            }
        }
    }
    PortEndBusy(busy);
    // A text explains the status of the section it came from. When the final status is another
    // one, it would give the wrong reason and is dropped.
    if (keeper.text && keeper.status != status) {
        MemFree(keeper.text);
        keeper.text = nullptr;
    }
    *message = keeper.text;
    return status;
}

int DocOpenStream(StreamHandle s, DocumentRecord** document, int* copy, void* owner, char** message,
                  int toolOnly) {
    *document = nullptr;
    *message = nullptr;
    *copy = 0;
    DocumentRecord* d = nullptr;
    if (DocCreate(&d, owner)) return StatusNoMemory;
    int status = DocReadStream(s, d, copy, owner, message, toolOnly);
    // On a fatal status the caller gets neither document nor text, only the code. A lesser status
    // comes with a document, so callers have to look at both.
    if (StatusIsFatal(status)) {
        MemFree(*message);
        *message = nullptr;
        DocFree(d);
        return status;
    }
    PortFitFramesToPage(d);
    *document = d;
    return status;
}

int DocWriteStream(StreamHandle s, DocumentRecord* d, int handheld) {
    // Run before the first page is written, with 1 where reading passes 0.
    for (int i = 0; i < DocPageCount(d); ++i)
        if (CoreHooksTable.linkButtonsResolve)
            CoreHooksTable.linkButtonsResolve(d, DocPageAt(d, i), 1);
    int status = StreamWrite(s, kMagic, 4);
    if (status) return status;
    const ToolList* tools = DocToolList(d);
    // The handheld form has no tool sections, so its header must announce none.
    int toolCount = handheld ? 0 : ToolListCount(tools);
    int current = DocCurrentPageIndex(d);
    const uint16_t format = handheld ? kDocHandheldVersion : kDocFormatVersion;
    // The reader loops over the sum of these counts, so they must match the sections written
    // below. Unsupported sections are announced as 0 because their contents are not held. The
    // format also serves as the minimum reader.
    DocHeader header{format,
                     uint16_t(DocPageCount(d)),
                     uint16_t(toolCount),
                     uint16_t(DocBlockCount(d)),
                     0,
                     uint16_t(d->showPageTabs),
                     format,
                     uint16_t(current < 0 ? 0 : current),
                     d->defaultPageWidth,
                     d->defaultPageHeight,
                     kCharsetThisBuild};
    uint8_t h[kDocHeaderBytes];
    DocHeaderToBytes(header, h);
    if (StatusRaise(status, StreamWriteChunk(s, kDocHeaderBytes, DocTagHeader, h))) return status;

    // Writes one section: version chunk, body, end chunk. False means that writing has to stop; a
    // lesser status is remembered while the next section goes on.
    auto section = [&](const SectionVersion& info, auto&& body) {
        if (StatusRaise(status, DocVersionWrite(s, info))) return false;
        if (StatusRaise(status, body())) return false;
        return !StatusRaise(status, StreamWriteChunk(s, 0, DocTagSectionEnd, nullptr));
    };
    int pageVersion = handheld ? 1 : kDocCurrentVersions[SectionPageKind];
    // A reader that does not know pages, or is too old for them, opens what it can as a copy
    // or refuses; tools and menus only report that they may be lost.
    const SectionVersion pageInfo{
        SectionPageKind, pageVersion, pageVersion, {ActionCopy, ActionRefuse, ActionCopy}, {}};
    const SectionVersion toolInfo{SectionToolKind, 4, 4, {4, 4, 4}, {}};
    const SectionVersion blockInfo{SectionBlock, 1, 1, {4, 4, 4}, {}};
    for (int i = 0; i < DocPageCount(d); ++i) {
        SketchRecord* page = DocPageAt(d, i);
        if (!section(pageInfo, [&] { return DocWriteSketchEx(s, page, handheld, true, nullptr); }))
            return status;
    }
    for (int i = 0; i < toolCount; ++i) {
        SketchRecord* tool = ToolListAt(tools, i);
        if (!section(toolInfo, [&] { return DocWriteSketch(s, tool, nullptr); })) return status;
    }
    // Leaving the tools out is not a failure, but the caller learns of it and DocSaveFile then
    // keeps the document modified.
    if (handheld && ToolListCount(tools) > 0) StatusRaise(status, StatusComponentsNotSaved);
    for (int i = 0; i < DocBlockCount(d); ++i) {
        const DocBlock* b = DocBlockAt(d, i);
        if (!section(blockInfo, [&] {
                int st = StreamWriteChunk(s, b->length, DocTagBlock, b->data);
                return st ? st : StreamWriteChunk(s, 0, DocTagBlockEnd, nullptr);
            }))
            return status;
    }
    return status;
}

// ---- the host's side --------------------------------------------------------------------------

int DocOpenFile(const char* path, DocumentRecord** document, int* copy, void* owner,
                char** message) {
    *document = nullptr;
    *message = nullptr;
    *copy = 0;
    StreamHandle s = 0;
    int st = StreamOpenRead(path, &s);
    if (st) return st;
    int status = DocOpenStream(s, document, copy, owner, message, 0);
    // Closed before the outcome is looked at, so that no return below leaves the stream open.
    StreamClose(s, nullptr);
    DocumentRecord* d = *document;
    if (!d) return status;
    // A stream may hold tools or blocks alone, but a file opened as a document needs a page. The
    // document and its text are given up here.
    if (!d->currentPage) {
        MemFree(*message);
        *message = nullptr;
        DocFree(d);
        *document = nullptr;
        return StatusNoSketches;
    }
    // A second document of the same name opens as a copy.
    const char* title = std::strrchr(path, '/');
    // Compares the part after the last slash, so "a/b.kr4" is looked up as "b.kr4". A document
    // that is a copy already needs no second reason.
    if (!*copy && !PortDocumentNameUnused(title ? title + 1 : path)) {
        *copy = 1;
        StatusRaise(status, StatusTitleInUse);
    }
    return status;
}

int DocSaveFile(const char* path, DocumentRecord* d, int handheld) {
    char temp[kStreamPathSize];
    StreamHandle s = 0;
    // The data goes to a temporary file first, and the target is left alone until
    // StreamCommitFile.
    int st = StreamOpenWriteByName(path, temp, &s);
    if (st) return st;
    // Pages count as saved once they are written; when the file is not replaced after all,
    // they must still count as changed.
    std::vector<UndoRecord*> saved(size_t(DocPageCount(d)));
    for (int i = 0; i < DocPageCount(d); ++i)
        saved[size_t(i)] = DocPageAt(d, i)->undoSaved;
    auto unmark = [&] {
        for (int i = 0; i < DocPageCount(d); ++i)
            DocPageAt(d, i)->undoSaved = saved[size_t(i)];
    };
    int status = DocWriteStream(s, d, handheld);
    if (StatusIsFatal(status)) {
        // The temporary file is closed before it is deleted, and the pages get their old saved
        // marks back.
        StreamClose(s, nullptr);
        StreamDeleteFile(temp);
        unmark();
        return status;
    }
    st = StreamCommitFile(s, path, temp);
    if (st) {
        unmark();
        return st;
    }
    // Only a save without any loss clears the flags. After StatusComponentsNotSaved, for example,
    // a document that was modified stays so, and DocNeedsSave still reports it.
    if (status == StatusOk) {
        DocSetModified(d, 0);
        ToolListClearFlags(DocToolList(d));
    }
    return status;
}

// Picks the code to alert with after opening. For a fatal status the extension decides: "x.krs"
// gives StatusOldScript, a known one such as "x.kr4" keeps the status, and "notes.txt" gives
// StatusNotDocument. A null path or a name without a dot keeps the status.
int DocOpenAlertCode(int status, const char* path, bool hasCurrentPage) {
    if (status == StatusQuiet) return status; // cancelled: nothing to say
    if (StatusIsFatal(status)) {
        const char* name = path ? std::strrchr(path, '/') : nullptr;
        // Cut to the file name first, so that a dot in a folder name is not taken for the start of
        // an extension.
        name = name ? name + 1 : path;
        const char* dot = name ? std::strrchr(name, '.') : nullptr;
        if (!dot) return status;
        const char* ext = dot + 1;
        if (SameTextAnyCase(ext, "krs")) return StatusOldScript;
        const char* known[] = {"kr4", "krv", "krx", "krt"};
        for (const char* k : known)
            if (SameTextAnyCase(ext, k)) return status;
        return StatusNotDocument;
    }
    // A lesser status is of no interest when there is no page to show.
    if (!hasCurrentPage) return StatusNoSketches;
    return status;
}

int DocSaveAlertCode(int status) {
    if (status == StatusQuiet) return 0;
    // Values clamped to the handheld form's ranges (line styles, hidden states) are kept, but
    // not as they were: the document notice about losses in that form, not a failure.
    if (status == StatusValuesClamped) return AlertHandheldLoss;
    return status;
}
