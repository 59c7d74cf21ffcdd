/*
 * Gives one interface for bytes and tagged chunks over files, growing memory, a caller's fixed
 * buffer and a null sink. A handle is an index into a table of slots, which StreamTableCreate must
 * set up first. StreamWrite and StreamRead check the slot, pass the bytes to the routine for its
 * kind and then move the position; the chunk functions are built on them. The first failure sticks
 * to the slot and later transfers return it. Closing a file frees its slot, while a memory, fixed
 * or null stream keeps its slot so that its data can still be taken.
 */
#include "engine/core/stream.h"

#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/paged_array.h"
#include "engine/core/port.h"
#include "engine/core/status.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Further blocks of a memory stream: {u32 size, next} and the data after it.
struct MemBlock {
    // Counts the data bytes only, without this header, so the allocation is sizeof(MemBlock) +
    // size.
    uint32_t size;
    MemBlock* next;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// State of one stream. A value-initialised slot is a free one, so a slot is released by assigning
// StreamSlot{} once everything it owns has been freed.
struct StreamSlot {
    int32_t kind;
    FILE* file;        // kinds 1, 2
    uint8_t* target;   // kind 3: first block; kind 4: the caller's buffer
    uint32_t capacity; // kind 4
    uint8_t* scratch;  // owned by the stream, for the chunk readers
    uint32_t scratchSize;
    // The logical position. For a buffered file it is the only valid one, because the FILE's own
    // position is wherever the last window refill or size query left it.
    uint32_t position;
    uint32_t largestChunk;
    uint32_t extent;    // kind 1 read: file size; otherwise the highest offset written
    // Holds the first failure. StreamClose also uses it to mark a closed memory, fixed or null
    // stream with status 30.
    int32_t error;      // sticky
    uint32_t reserved;  // always 0
    MemBlock* chain;    // kind 3: further blocks
    uint32_t firstSize; // kind 3: size of the first block
    bool extentKnown;   // a kind-1 stream opened for reading knows its size even when 0
    // Where the last walk through the block chain ended, so long runs do not rescan.
    MemBlock* cacheBlock;
    // Stream offset of the first byte in cacheBlock; it has a meaning only while cacheBlock is
    // set.
    uint32_t cacheStart;
    MemBlock* tail; // last block of the chain
    uint32_t tailStart;
    // A file opened for reading is read through a window of its bytes, so that the peeks and
    // seeks of the chunk readers do not each go to the system.
    bool buffered;
    // Allocated at the first refill and freed on close. It covers the offsets from windowStart up
    // to, but not including, windowStart + windowLength.
    uint8_t* window;
    uint32_t windowStart;
    uint32_t windowLength;
};

constexpr uint32_t kMaxSlots = 65535;
PagedArray* StreamTable = nullptr; // of StreamSlot; slot 0 is never used
// No free slot lies below this index: TakeSlot moves it past the slot it hands out, and
// ReleaseSlot lowers it again. The search can therefore start here.
uint32_t gHint = 1;
FileFaultHook gFaultHook = nullptr;

StreamSlot* SlotAt(uint32_t i) {
    return static_cast<StreamSlot*>(PagedArrayAt(StreamTable, int32_t(i)));
}

// Turns a handle into its slot, or null for handle 0, an index beyond the table or a slot that is
// free. The index is checked before the array is asked for the element.
StreamSlot* Slot(StreamHandle h) {
    if (h == 0 || !StreamTable || h > PagedArrayMaxIndex(StreamTable)) return nullptr;
    StreamSlot* s = SlotAt(h);
    return s && s->kind != StreamKindFree ? s : nullptr;
}

// Finds the first free slot from gHint on and clears it. The slot still counts as free, and Slot()
// refuses the handle, until the caller sets its kind.
int TakeSlot(StreamHandle* handle) {
    *handle = 0;
    if (!StreamTable) return StatusNoMemory;
    for (uint32_t i = gHint < 1 ? 1 : gHint; i <= kMaxSlots; ++i) {
        StreamSlot* s = SlotAt(i);
        if (!s) return StatusNoMemory;
        if (s->kind != StreamKindFree) continue;
        *s = StreamSlot{};
        gHint = i + 1;
        *handle = static_cast<StreamHandle>(i);
        return StatusOk;
    }
    return StatusNoMemory;
}

void ReleaseSlot(StreamHandle h) {
    *SlotAt(h) = StreamSlot{};
    // Keeps the rule that no free slot lies below the hint.
    if (h < gHint) gHint = h;
}

// Frees the first block and the whole chain. The cache and tail pointers are cleared too, since
// they point into the freed chain.
void FreeMemoryBlocks(StreamSlot* s) {
    MemFree(s->target);
    s->target = nullptr;
    for (MemBlock* b = s->chain; b;) {
        // The link is read before the block that holds it is freed.
        MemBlock* next = b->next;
        MemFree(b);
        b = next;
    }
    s->chain = nullptr;
    s->cacheBlock = nullptr;
    s->tail = nullptr;
}

void FreeScratch(StreamSlot* s) {
    MemFree(s->scratch);
    s->scratch = nullptr;
    s->scratchSize = 0;
}

void FreeWindow(StreamSlot* s) {
    MemFree(s->window);
    s->window = nullptr;
    s->windowLength = 0;
}

bool IsFile(const StreamSlot* s) {
    return s->kind == StreamKindFile || s->kind == StreamKindFileKept;
}

bool ExtentKnown(const StreamSlot* s) { return s->extentKnown || s->extent != 0; }

// Bytes left before the end of the data, when the stream knows it.
bool Remaining(StreamSlot* s, uint64_t* left) {
    if (s->kind == StreamKindNull) return false;
    uint32_t end = s->extent;
    // The extent of a kept file covers only what was written through this stream, so the file
    // itself is asked each time.
    if (s->kind == StreamKindFileKept) {
        if (FileSize(s->file, &end) != StatusOk) return false;
    } else if (s->kind == StreamKindFile && !ExtentKnown(s)) {
        return false;
    }
    *left = end > s->position ? end - s->position : 0;
    return true;
}

// Block size divisor for growth: 2, doubled once per base-4 digit of extent >> 12.
uint32_t GrowthBlockSize(uint32_t extent, uint64_t needed) {
    // Example: with an extent of 65536, v runs 16, 4, 1, so d is doubled three times to 16 and the
    // block gets 4096 bytes. With an extent of 2048, v is 0, d stays 2 and the block gets 1024.
    // The size is raised to needed when that is larger.
    uint32_t d = 2;
    for (uint32_t v = extent >> 12; v != 0; v >>= 2)
        d <<= 1;
    uint64_t size = extent / d;
    if (size < needed) size = needed;
    if (size > 0xFFFFFFF0u) size = 0xFFFFFFF0u;
    return static_cast<uint32_t>(size);
}

// Finds the block holding offset pos of a memory stream, growing the chain when asked.
// On success gives the block's data at pos and the bytes left in that block.
int MemLocate(StreamSlot* s, uint32_t pos, bool grow, uint64_t wanted, uint8_t** data,
              uint32_t* room) {
    // The first block has no MemBlock header and lies outside the chain, so it is handled apart.
    if (pos < s->firstSize) {
        *data = s->target + pos;
        *room = s->firstSize - pos;
        return StatusOk;
    }
    MemBlock* b = s->chain;
    uint64_t start = s->firstSize;
    // The cached block helps only when it starts at or before pos. The chain is singly linked, so
    // a position further back has to be searched from its head.
    if (s->cacheBlock && s->cacheStart <= pos) {
        b = s->cacheBlock;
        start = s->cacheStart;
    }
    while (b && pos >= start + b->size) {
        start += b->size;
        b = b->next;
    }
    while (!b) {
        if (!grow) return StatusEndOfData;
        // Append at the tail; the chain ended before pos.
        uint64_t tailEnd = s->tail ? s->tailStart + s->tail->size : s->firstSize;
        // The request covers the gap from the tail to pos as well as the bytes wanted, so one new
        // block normally holds them all. Example: a full first block of 2048 bytes and a write of
        // 10 at 2048 need 10 bytes, but the growth rule gives a block of 1024.
        uint32_t size = GrowthBlockSize(s->extent, static_cast<uint64_t>(pos) - tailEnd + wanted);
        MemBlock* nb = static_cast<MemBlock*>(MemAlloc(sizeof(MemBlock) + size, MemZero));
        if (!nb) return StatusNoMemory;
        nb->size = size;
        nb->next = nullptr;
        if (s->tail)
            s->tail->next = nb;
        else
            s->chain = nb;
        s->tail = nb;
        s->tailStart = static_cast<uint32_t>(tailEnd);
        // When the size was capped and pos still lies beyond the new block, b stays null and the
        // loop appends another.
        if (pos < tailEnd + size) {
            b = nb;
            start = tailEnd;
        }
    }
    s->cacheBlock = b;
    s->cacheStart = static_cast<uint32_t>(start);
    *data = b->Data() + (pos - start);
    *room = static_cast<uint32_t>(b->size - (pos - start));
    return StatusOk;
}

// Copies block by block, growing the chain as needed. The stream's position is left alone;
// StreamWrite moves it once all bytes are stored.
int MemWrite(StreamSlot* s, const uint8_t* src, uint32_t n) {
    uint32_t pos = s->position;
    while (n > 0) {
        uint8_t* d;
        uint32_t room;
        int st = MemLocate(s, pos, true, n, &d, &room);
        if (st) return st;
        uint32_t k = room < n ? room : n;
        std::memcpy(d, src, k);
        src += k;
        n -= k;
        pos += k;
    }
    return StatusOk;
}

int MemRead(StreamSlot* s, uint8_t* dst, uint32_t n) {
    // Reads stop at the written extent: zeroed slack in the last block is not data.
    if (static_cast<uint64_t>(s->position) + n > s->extent) return StatusEndOfData;
    uint32_t pos = s->position;
    while (n > 0) {
        uint8_t* d;
        uint32_t room;
        int st = MemLocate(s, pos, false, 0, &d, &room);
        if (st) return st;
        uint32_t k = room < n ? room : n;
        // A null destination skips the bytes but still walks the blocks, so the end is checked in
        // the same way.
        if (dst) {
            std::memcpy(dst, d, k);
            dst += k;
        }
        n -= k;
        pos += k;
    }
    return StatusOk;
}

constexpr uint32_t kWindowSize = 64 * 1024;

// Reads n bytes at the stream's position through the window; reads of a window or more go
// straight to the caller's buffer. The file's own end decides a short read, as without it.
int WindowRead(StreamSlot* s, uint8_t* out, uint32_t n) {
    // Position and window are compared in 64 bits, so a window near the 4 GiB limit does not wrap.
    // Example: with bytes 0 to 65535 in the window, a read of 10 at 65530 takes 6 from it, refills
    // at 65536 and takes the other 4.
    uint64_t pos = s->position;
    while (n > 0) {
        if (pos >= s->windowStart && pos < uint64_t(s->windowStart) + s->windowLength) {
            uint32_t at = static_cast<uint32_t>(pos - s->windowStart);
            uint32_t k = s->windowLength - at < n ? s->windowLength - at : n;
            if (out) {
                std::memcpy(out, s->window + at, k);
                out += k;
            }
            pos += k;
            n -= k;
            continue;
        }
        // The FILE's position is not kept in step with the stream's, so each refill and each
        // direct read seeks first.
        int st = FileSeek(s->file, static_cast<int32_t>(pos), 0);
        if (st) return st;
        // A direct read leaves the window as it was; it still matches the file and can serve later
        // reads.
        if (out && n >= kWindowSize) return FileRead(s->file, out, n);
        if (!s->window) {
            s->window = static_cast<uint8_t*>(MemAlloc(kWindowSize, 0));
            if (!s->window) return StatusNoMemory;
        }
        // The window is emptied before the refill, so a failed read cannot leave old bounds over
        // new bytes.
        s->windowLength = 0;
        // The refill calls fread itself rather than FileRead, because a short count is normal
        // here. The fault hook therefore has to be asked at this point.
        if (int injected = FileFaultFor(FileOpRead)) return FileErrorFromErrno(injected);
        errno = 0;
        size_t got = std::fread(s->window, 1, kWindowSize, s->file);
        if (got == 0) return std::feof(s->file) ? StatusEndOfData : FileErrorFromErrno(errno);
        s->windowStart = static_cast<uint32_t>(pos);
        s->windowLength = static_cast<uint32_t>(got);
    }
    return StatusOk;
}

// Moves the position without regard to the sticky error (used to undo a failed operation).
void RawSeek(StreamSlot* s, uint32_t pos) {
    s->position = pos;
    // A buffered stream needs no system seek, since WindowRead seeks when it refills.
    if (IsFile(s) && !s->buffered) {
        errno = 0;
        std::fseek(s->file, static_cast<long>(pos), SEEK_SET);
    }
}

int RawWrite(StreamSlot* s, const void* data, uint32_t n) {
    // Positions and extents are 32-bit, so a write that would pass 0xFFFFFFFF is refused for every
    // kind, the null stream included.
    if (static_cast<uint64_t>(s->position) + n > 0xFFFFFFFFu) return StatusDiskFull;
    switch (s->kind) {
    case StreamKindFile:
    case StreamKindFileKept:
        return FileWrite(s->file, data, n);
    case StreamKindMemory:
        return MemWrite(s, static_cast<const uint8_t*>(data), n);
    case StreamKindFixed:
        if (static_cast<uint64_t>(s->position) + n > s->capacity) return StatusBufferFull;
        if (n) std::memcpy(s->target + s->position, data, n);
        return StatusOk;
    case StreamKindNull:
        // The bytes are dropped, but StreamWrite still advances the position and extent, so a null
        // stream measures how long the output would be.
        return StatusOk;
    default:
        return StatusBadStream;
    }
}

int RawRead(StreamSlot* s, void* data, uint32_t n) {
    switch (s->kind) {
    case StreamKindFile:
    case StreamKindFileKept:
        if (s->buffered) return n ? WindowRead(s, static_cast<uint8_t*>(data), n) : StatusOk;
        return FileRead(s->file, data, n);
    case StreamKindMemory:
        return MemRead(s, static_cast<uint8_t*>(data), n);
    case StreamKindFixed:
        // Reads are limited by what was written, not by the buffer's capacity.
        if (static_cast<uint64_t>(s->position) + n > s->extent) return StatusEndOfData;
        if (n) std::memcpy(data, s->target + s->position, n);
        return StatusOk;
    case StreamKindNull:
        return StatusOk;
    default:
        return StatusBadStream;
    }
}

// Records status unless an earlier failure is already held, and returns the one that counts.
// Example: a 31 after a sticky 22 leaves 22 in place and returns 22.
int Fail(StreamSlot* s, int status) {
    if (status && !s->error) s->error = status;
    return s->error ? s->error : status;
}

// Tracks the largest padded chunk length for StreamGetStats, capped at the 32-bit maximum.
void RaiseLargest(StreamSlot* s, uint64_t padded) {
    if (padded > s->largestChunk)
        s->largestChunk = padded > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(padded);
}

// Makes the scratch block at least n bytes long. Old contents are not carried over, and growing
// frees the old block, so a pointer from an earlier scratch read must not be used after the next
// one.
int EnsureScratch(StreamSlot* s, uint32_t n) {
    if (s->scratch && s->scratchSize >= n) return StatusOk;
    uint32_t size = n < 256 ? 256 : n;
    uint8_t* p = static_cast<uint8_t*>(MemAlloc(size, 0));
    if (!p) return StatusNoMemory;
    MemFree(s->scratch);
    s->scratch = p;
    s->scratchSize = size;
    return StatusOk;
}

// Checks that n more bytes exist before anything is allocated for them.
int CheckAvailable(StreamSlot* s, uint64_t n) {
    uint64_t left;
    // When the end is not known the answer is success, and the read itself finds the end.
    // Otherwise a damaged length, say 4,000,000,000 in a stream of 100 bytes, fails here without a
    // huge allocation.
    if (Remaining(s, &left) && n > left) return StatusEndOfData;
    return StatusOk;
}

// Reads a chunk header; on success gives the tag, length and padded length.
int ReadHeader(StreamSlot* s, StreamHandle h, uint32_t* tag, uint32_t* length, uint64_t* padded) {
    // A header is two little-endian words, the length first and then the tag. The stored length
    // leaves out the pad byte.
    uint8_t head[kChunkHeaderSize];
    int st = StreamRead(h, head, kChunkHeaderSize);
    if (st) return st;
    *length = LeGetU32(head);
    *tag = LeGetU32(head + 4);
    *padded = StreamPaddedLength(s->kind, *length);
    return StatusOk;
}

// A chunk whose data would pass the end of the stream: move to the end and stick 22.
int ChunkPastEnd(StreamSlot* s) {
    uint64_t left;
    // RawSeek is used because the position has to move just before the error sticks; StreamTell
    // still reports it afterwards.
    if (Remaining(s, &left)) RawSeek(s, static_cast<uint32_t>(s->position + left));
    return Fail(s, StatusEndOfData);
}

// Reads a chunk header and checks that its data is there before anything is read into memory.
int ReadChunkStart(StreamSlot* s, StreamHandle h, uint32_t* tag, uint32_t* length,
                   uint64_t* padded) {
    uint32_t t, n;
    int st = ReadHeader(s, h, &t, &n, padded);
    if (st) return st;
    // Tag and length are handed out before the check, so the caller has them even when the data
    // turns out to be cut off.
    if (tag) *tag = t;
    if (length) *length = n;
    if (CheckAvailable(s, *padded)) return ChunkPastEnd(s);
    RaiseLargest(s, *padded);
    return StatusOk;
}

} // namespace

// ---- the table ------------------------------------------------------------------------------

bool StreamTableCreate() {
    if (!StreamTable) StreamTable = PagedArrayCreate(int32_t(sizeof(StreamSlot)), 8, 24, 0);
    gHint = 1;
    return StreamTable != nullptr;
}

// Releases what open streams still own, then the table. Kept files and fixed buffers belong to
// their callers and are left alone.
void StreamTableFree() {
    if (!StreamTable) return;
    for (int32_t i = 1; i <= PagedArrayMaxIndex(StreamTable); ++i) {
        StreamSlot* s = SlotAt(uint32_t(i));
        if (!s || s->kind == StreamKindFree) continue;
        if (s->kind == StreamKindFile && s->file) std::fclose(s->file);
        if (s->kind == StreamKindMemory) FreeMemoryBlocks(s);
        FreeScratch(s);
        FreeWindow(s);
    }
    PagedArrayFree(StreamTable);
    StreamTable = nullptr;
    gHint = 1;
}

// ---- opening and closing ----------------------------------------------------------------------

namespace {
// Takes a slot and opens a kind-1 file stream in it.
int OpenFileSlot(const char* path, int (*opener)(const char*, FILE**), StreamHandle* handle) {
    // The slot is taken before the file is opened, so a full table cannot cause an existing file
    // to be emptied by an open for writing.
    int st = TakeSlot(handle);
    if (st) return st;
    FILE* f = nullptr;
    st = opener(path, &f);
    if (st) {
        ReleaseSlot(*handle);
        *handle = 0;
        return st;
    }
    StreamSlot* s = SlotAt(*handle);
    s->kind = StreamKindFile;
    s->file = f;
    return StatusOk;
}
} // namespace

int StreamOpenWrite(const char* path, StreamHandle* handle) {
    return OpenFileSlot(path, FileOpenWrite, handle);
}

int StreamOpenRead(const char* path, StreamHandle* handle) {
    int st = OpenFileSlot(path, FileOpenRead, handle);
    if (st) return st;
    StreamSlot* s = SlotAt(*handle);
    uint32_t size = 0;
    st = FileSize(s->file, &size);
    if (st) {
        // An unusable file is closed here rather than handed out half open.
        std::fclose(s->file);
        ReleaseSlot(*handle);
        *handle = 0;
        return st;
    }
    s->extent = size;
    s->extentKnown = true;
    // From here on, reads go through the window and seeks only change the position.
    s->buffered = true;
    return StatusOk;
}

int StreamOpenWriteByName(const char* target, char* tempPath, StreamHandle* handle) {
    *handle = 0;
    tempPath[0] = 0;
    // The data goes to a temporary file, and target is not replaced until StreamCommitFile. The
    // caller must keep tempPath for that call; it is an empty string after a failure.
    int st = PortMakeTempFileName(target, tempPath);
    if (st) return st;
    st = StreamOpenWrite(tempPath, handle);
    if (st) {
        std::remove(tempPath);
        tempPath[0] = 0;
    }
    return st;
}

int StreamOpenKeptFile(FILE* file, StreamHandle* handle) {
    if (!file) return StatusBadStream;
    int st = TakeSlot(handle);
    if (st) return st;
    StreamSlot* s = SlotAt(*handle);
    s->kind = StreamKindFileKept;
    s->file = file;
    // The stream starts where the file stands now. If ftell fails, the position is taken as 0.
    long pos = std::ftell(file);
    s->position = pos > 0 ? static_cast<uint32_t>(pos) : 0;
    return StatusOk;
}

namespace {
// A memory stream over block, which the stream owns from here on (freed at once when no slot is
// free). An adopted block holds size bytes of data; a new one holds none yet.
int OpenMemorySlot(uint8_t* block, uint32_t size, bool holdsData, StreamHandle* handle) {
    int st = TakeSlot(handle);
    if (st) {
        MemFree(block);
        return st;
    }
    StreamSlot* s = SlotAt(*handle);
    s->kind = StreamKindMemory;
    s->target = block;
    s->firstSize = size;
    // The flag matters for an empty adopted block: its end is known to be 0, so a seek to 1 fails
    // instead of passing as it does on a new stream.
    if (holdsData) {
        s->extent = size;
        s->extentKnown = true;
    }
    return StatusOk;
}
} // namespace

int StreamOpenMemory(uint32_t initialSize, StreamHandle* handle) {
    if (initialSize == 0) initialSize = 2048;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(initialSize, MemZero));
    if (!block) {
        *handle = 0;
        return StatusNoMemory;
    }
    return OpenMemorySlot(block, initialSize, false, handle);
}

// The stream owns the block even when this call fails. A null block gives an empty stream whatever
// length says.
int StreamOpenAdopt(void* block, uint32_t length, StreamHandle* handle) {
    return OpenMemorySlot(static_cast<uint8_t*>(block), block ? length : 0, true, handle);
}

int StreamOpenCopy(const void* data, uint32_t length, StreamHandle* handle) {
    void* block = MemAlloc(length, 0);
    if (!block) {
        *handle = 0;
        return StatusNoMemory;
    }
    if (length) std::memcpy(block, data, length);
    return StreamOpenAdopt(block, length, handle);
}

// The buffer stays the caller's and must outlive the stream. The extent starts at 0, so bytes
// already in the buffer cannot be read until they have been written through the stream.
int StreamOpenFixed(void* buffer, uint32_t capacity, StreamHandle* handle) {
    int st = TakeSlot(handle);
    if (st) return st;
    StreamSlot* s = SlotAt(*handle);
    s->kind = StreamKindFixed;
    s->target = static_cast<uint8_t*>(buffer);
    s->capacity = capacity;
    return StatusOk;
}

int StreamOpenNull(StreamHandle* handle) {
    int st = TakeSlot(handle);
    if (st) return st;
    SlotAt(*handle)->kind = StreamKindNull;
    return StatusOk;
}

int StreamGetStats(StreamHandle handle, StreamStats* stats) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    stats->error = s->error;
    stats->reserved = 0;
    stats->extent = s->extent;
    stats->largestChunk = s->largestChunk;
    return StatusOk;
}

// Ends a stream in one of two ways. A file's slot is released at once and the handle becomes
// invalid. Other kinds keep their slot and data for StreamTakeMemory, and must be released by it
// or by StreamDisposeMemory.
int StreamClose(StreamHandle handle, StreamStats* stats) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    FreeScratch(s);
    FreeWindow(s);
    // Taken before the error is changed below, so the statistics show a sticky 22 even though the
    // result is 0.
    if (stats) StreamGetStats(handle, stats);
    // Running into the end is how a reader may find it has finished, so it does not count as a
    // failure of the stream.
    int result = s->error == StatusEndOfData ? StatusOk : s->error;
    switch (s->kind) {
    case StreamKindFile: {
        // The file is closed even after an earlier failure, but that failure remains the one
        // returned.
        int st = FileClose(s->file);
        if (!result) result = st;
        ReleaseSlot(handle);
        break;
    }
    case StreamKindFileKept:
        ReleaseSlot(handle);
        break;
    default:
        // A second close of the same stream finds the mark left by the first and succeeds as well.
        if (result == StatusStreamClosed) result = StatusOk;
        // Held for taking the data; a stream that failed keeps its failure, so that the
        // data of a failed write is never handed out as if it were whole.
        if (result == StatusOk) s->error = StatusStreamClosed;
        break;
    }
    return result;
}

// Hands the stream's bytes to the caller, who must free them. On success a memory stream is
// released with its handle, while other kinds stay open at their old position. After a null result
// the stream still exists and has to be disposed of.
void* StreamTakeMemory(StreamHandle handle, uint32_t* length) {
    *length = 0;
    StreamSlot* s = Slot(handle);
    if (!s) return nullptr;
    if (s->error == StatusStreamClosed) s->error = StatusOk;
    if (s->error) return nullptr;
    // With a single block the block itself is handed over, without a copy. It is first cut down to
    // the extent; if that fails, the larger block serves as well.
    if (s->kind == StreamKindMemory && !s->chain) {
        uint8_t* block = s->target;
        if (s->extent < s->firstSize && s->extent > 0) {
            void* p = block;
            if (MemRealloc(&p, s->extent, false)) block = static_cast<uint8_t*>(p);
        }
        *length = s->extent;
        // Cleared so that StreamDisposeMemory does not free the block being returned.
        s->target = nullptr;
        StreamDisposeMemory(handle);
        return block;
    }
    // A chain of blocks, a fixed buffer or a file is copied into one new block by reading from the
    // start.
    uint32_t extent = s->extent;
    if (IsFile(s) && FileSize(s->file, &extent) != StatusOk) return nullptr;
    void* block = MemAlloc(extent, 0);
    if (!block) return nullptr;
    uint32_t saved = s->position;
    if (StreamSeek(handle, 0, 0) || StreamRead(handle, block, extent)) {
        MemFree(block);
        return nullptr;
    }
    StreamSeek(handle, static_cast<int32_t>(saved), 0);
    *length = extent;
    if (s->kind == StreamKindMemory) StreamDisposeMemory(handle);
    return block;
}

// Drops a stream of any kind without reporting errors. A kept file is not closed, and a fixed
// buffer is not freed.
void StreamDisposeMemory(StreamHandle handle) {
    StreamSlot* s = Slot(handle);
    if (!s) return;
    if (s->kind == StreamKindMemory) FreeMemoryBlocks(s);
    if (s->kind == StreamKindFile && s->file) std::fclose(s->file);
    FreeScratch(s);
    FreeWindow(s);
    ReleaseSlot(handle);
}

int StreamGetError(StreamHandle handle) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    // Asking for the error also lifts the closed mark, so a closed memory stream can be read and
    // written again afterwards.
    if (s->error == StatusStreamClosed) s->error = StatusOk;
    return s->error;
}

int StreamDeleteFile(const char* path) { return FileDelete(path); }

// Finishes what StreamOpenWriteByName began. The handle is used up when it is a written file
// stream, whatever the result.
int StreamCommitFile(StreamHandle handle, const char* target, const char* tempPath) {
    StreamSlot* s = Slot(handle);
    int result = StatusBadStream;
    if (s && s->kind == StreamKindFile) {
        result = s->error == StatusEndOfData ? StatusOk : s->error;
        // Flushing and closing come before the replacement, so a write error that shows up only
        // then, such as a full disk, keeps the incomplete file from replacing the target.
        if (!result) result = FileSync(s->file);
        int st = StreamClose(handle, nullptr);
        if (!result) result = st;
    }
    if (!result) result = PortReplaceFile(target, tempPath);
    // On any failure, a bad handle included, the temporary file is removed.
    if (result) std::remove(tempPath);
    return result;
}

// ---- byte transfer ----------------------------------------------------------------------------

int StreamWrite(StreamHandle handle, const void* data, uint32_t n) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    uint32_t start = s->position;
    int st = RawWrite(s, data, n);
    if (st) {
        // The position goes back to where the write began, and the extent is raised only after
        // success, so a partly stored write is not counted as data.
        RawSeek(s, start);
        return Fail(s, st);
    }
    s->position += n;
    if (s->position > s->extent) s->extent = s->position;
    return StatusOk;
}

int StreamRead(StreamHandle handle, void* data, uint32_t n) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    int st = RawRead(s, data, n);
    // The position does not move on a failed read, though part of the destination may already be
    // filled.
    if (st) return Fail(s, st);
    s->position += n;
    return StatusOk;
}

// Reads into the stream's own block. The pointer stays valid only until the next scratch or chunk
// read that uses the block, or until the stream is closed or disposed of.
int StreamReadScratch(StreamHandle handle, const uint8_t** data, uint32_t n) {
    *data = nullptr;
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    int st = CheckAvailable(s, n);
    if (!st) st = EnsureScratch(s, n);
    if (st) return Fail(s, st);
    st = StreamRead(handle, s->scratch, n);
    if (!st) *data = s->scratch;
    return st;
}

// On success the caller owns the block and must free it; on failure the block is null.
int StreamReadAlloc(StreamHandle handle, void** block, uint32_t n, unsigned memFlags) {
    *block = nullptr;
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    int st = CheckAvailable(s, n);
    if (st) return Fail(s, st);
    void* p = MemAlloc(n, memFlags);
    if (!p) return Fail(s, StatusNoMemory);
    st = StreamRead(handle, p, n);
    if (st) {
        MemFree(p);
        return st;
    }
    *block = p;
    return StatusOk;
}

int StreamSeek(StreamHandle handle, int32_t offset, int mode) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    // Mode 0 counts from the start and any other mode from the current position. The sum is made
    // in 64 bits, so from position 100 an offset of -120 gives -20 and status 27 rather than
    // wrapping.
    int64_t pos = mode == 0 ? offset : static_cast<int64_t>(s->position) + offset;
    if (pos < 0) return Fail(s, StatusInvalidArgument);
    if (pos > 0xFFFFFFFFLL) return Fail(s, StatusEndOfData);
    // The end itself is a valid position: with an extent of 100, a seek to 100 passes and one to
    // 101 fails with 22. A kept file is exempt because its extent counts only this stream's own
    // writes.
    if (ExtentKnown(s) && static_cast<uint64_t>(pos) > s->extent && s->kind != StreamKindFileKept)
        return Fail(s, StatusEndOfData);
    if (IsFile(s) && !s->buffered) {
        int st = FileSeek(s->file, static_cast<int32_t>(pos), 0);
        if (st) return Fail(s, st);
    }
    s->position = static_cast<uint32_t>(pos);
    return StatusOk;
}

int StreamTell(StreamHandle handle, uint32_t* position) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    // Works even when an error is held, so a caller can still find out where the stream stopped.
    if (IsFile(s) && !s->buffered) return FileTell(s->file, position);
    *position = s->position;
    return StatusOk;
}

int StreamSize(StreamHandle handle, uint32_t* size) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (IsFile(s)) return FileSize(s->file, size);
    *size = s->extent;
    return StatusOk;
}

// ---- chunks -----------------------------------------------------------------------------------

uint64_t StreamPaddedLength(int32_t kind, uint32_t length) {
    // Chunks in files take an even number of bytes: a length of 5 occupies 6 there, but 5 in
    // memory. The 64-bit result lets 0xFFFFFFFF round up to 0x100000000 instead of wrapping to 0.
    uint64_t n = length;
    if (kind == StreamKindFile || kind == StreamKindFileKept) n = (n + 1) & ~uint64_t{1};
    return n;
}

int StreamWriteChunkHeader(StreamHandle handle, uint32_t length, uint32_t* paddedLength,
                           uint32_t tag) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    uint64_t padded = StreamPaddedLength(s->kind, length);
    if (padded > 0xFFFFFFFFu) return Fail(s, StatusInvalidArgument);
    if (paddedLength) *paddedLength = static_cast<uint32_t>(padded);
    uint8_t head[kChunkHeaderSize];
    // The header stores the true length. A caller writing the data itself must add the pad byte
    // when paddedLength is greater.
    LePutU32(head, length);
    LePutU32(head + 4, tag);
    return StreamWrite(handle, head, kChunkHeaderSize); // a failed write seeks back itself
}

// Writes header, data and, where needed, one zero pad byte. Example: 5 bytes of data in a file
// become the header, the 5 bytes and a zero.
int StreamWriteChunk(StreamHandle handle, uint32_t length, uint32_t tag, const void* data) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    uint32_t start = s->position;
    uint32_t padded = 0;
    int st = StreamWriteChunkHeader(handle, length, &padded, tag);
    if (!st && length) st = StreamWrite(handle, data, length);
    if (!st && padded > length) {
        const uint8_t zero = 0;
        st = StreamWrite(handle, &zero, 1);
    }
    if (st) {
        // The inner writes go back only to their own start; this returns the position to the start
        // of the whole chunk.
        RawSeek(s, start);
        return st;
    }
    RaiseLargest(s, padded);
    return StatusOk;
}

int StreamReadChunkHeader(StreamHandle handle, uint32_t* tag, uint32_t* length,
                          uint32_t* paddedLength) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    uint32_t t, n;
    uint64_t padded;
    // Unlike the functions that read whole chunks, this does not check that the data is present.
    // It leaves the position at the data, and the caller must move on by the padded length.
    int st = ReadHeader(s, handle, &t, &n, &padded);
    if (st) return st;
    if (tag) *tag = t;
    if (length) *length = n;
    if (paddedLength) *paddedLength = padded > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(padded);
    return StatusOk;
}

int StreamReadChunk(StreamHandle handle, uint32_t* tag, uint32_t* length, const uint8_t** data) {
    *data = nullptr;
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    uint64_t padded;
    int st = ReadChunkStart(s, handle, tag, length, &padded);
    if (st) return st;
    // An empty chunk succeeds with null data, so the caller has to look at the length before using
    // the pointer.
    if (padded == 0) return StatusOk;
    const uint8_t* p = nullptr;
    st = StreamReadScratch(handle, &p, static_cast<uint32_t>(padded));
    if (st) return st;
    *data = p;
    return StatusOk;
}

int StreamReadChunkAlloc(StreamHandle handle, uint32_t* tag, uint32_t* length, void** block,
                         unsigned memFlags) {
    *block = nullptr;
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    uint64_t padded;
    int st = ReadChunkStart(s, handle, tag, length, &padded);
    if (st) return st;
    // The block holds the padded length, so it may be one byte longer than the length reported.
    return StreamReadAlloc(handle, block, static_cast<uint32_t>(padded), memFlags);
}

// Reads a chunk into a record of fixed size and accepts other sizes. With a capacity of 36, a
// chunk of 40 fills the buffer, skips 4 bytes and gives status 4; one of 30 leaves the last 6
// bytes untouched and gives 3. Neither status sticks to the stream.
int StreamReadChunkFixed(StreamHandle handle, uint32_t* tag, uint32_t* length, void* buffer,
                         uint32_t capacity) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    uint32_t start = s->position;
    uint64_t padded;
    int st = ReadChunkStart(s, handle, tag, length, &padded);
    if (st) return st;
    uint32_t take = padded <= capacity ? static_cast<uint32_t>(padded) : capacity;
    st = StreamRead(handle, buffer, take);
    if (!st && padded > take) st = StreamSeek(handle, static_cast<int32_t>(padded - take), 1);
    if (st) {
        RawSeek(s, start);
        return st;
    }
    // The padded length is compared, so a 35-byte chunk in a file counts as an exact fit for 36.
    // An empty chunk is accepted too and leaves the buffer as it was.
    if (padded == capacity || padded == 0) return StatusOk;
    return padded < capacity ? StatusChunkShort : StatusDataLonger;
}

// Gives the next chunk's tag without moving on, or 0 on failure. A peek at the end of the data
// makes status 22 stick, like any other read there.
uint32_t StreamPeekChunkTag(StreamHandle handle) {
    StreamSlot* s = Slot(handle);
    if (!s || s->error) return 0;
    uint32_t start = s->position;
    uint8_t head[kChunkHeaderSize];
    if (StreamRead(handle, head, kChunkHeaderSize)) return 0;
    RawSeek(s, start);
    return LeGetU32(head + 4);
}

uint32_t StreamPeekWord(StreamHandle handle) {
    StreamSlot* s = Slot(handle);
    if (!s || s->error) return 0;
    uint32_t start = s->position;
    uint8_t word[4];
    if (StreamRead(handle, word, 4)) return 0;
    RawSeek(s, start);
    uint32_t v = LeGetU32(word);
    // The word is treated as a chunk's length, so it counts towards the largest chunk even if the
    // chunk is never read.
    RaiseLargest(s, v);
    return v;
}

int StreamSkipChunks(StreamHandle handle, uint32_t count, bool keepPosition) {
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    // Without keepPosition the walk starts at the beginning, so a count of 2 ends at the header of
    // the third chunk.
    int st = keepPosition ? s->error : StreamSeek(handle, 0, 0);
    for (uint32_t i = 0; !st && i < count; ++i) {
        uint32_t t, n;
        uint64_t padded;
        st = ReadHeader(s, handle, &t, &n, &padded);
        if (st) break;
        // Skip what the chunk occupies on this stream, pad byte included, so that odd chunks
        // in files do not leave the walk out of step.
        if (CheckAvailable(s, padded)) return ChunkPastEnd(s);
        st = StreamSeek(handle, static_cast<int32_t>(padded), 1);
    }
    return st;
}

int StreamReadAll(StreamHandle handle, void* buffer, uint32_t capacity, uint32_t* length) {
    *length = 0;
    StreamSlot* s = Slot(handle);
    if (!s) return StatusBadStream;
    if (s->error) return s->error;
    uint32_t extent = s->extent;
    if (IsFile(s)) {
        int st = FileSize(s->file, &extent);
        if (st) return Fail(s, st);
    }
    // This status does not stick and nothing has moved yet, so the caller can try again with a
    // larger buffer.
    if (capacity < extent) return StatusBufferTooSmall;
    uint32_t saved = s->position;
    int st = StreamSeek(handle, 0, 0);
    if (!st) st = StreamRead(handle, buffer, extent);
    if (st) return st;
    *length = extent;
    return StreamSeek(handle, static_cast<int32_t>(saved), 0);
}

// Copies an image from its first chunk through the first chunk with an end tag; whatever follows
// is left out. Example: a start chunk of 4 bytes and an empty end chunk make 12 + 8 = 20 bytes.
int StreamCopyChunkRun(const void* image, uint32_t imageLength, void** block, uint32_t* length,
                       uint32_t startTag1, uint32_t startTag2, uint32_t endTag1, uint32_t endTag2) {
    *block = nullptr;
    *length = 0;
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (!p || imageLength < kChunkHeaderSize) return StatusDamaged;
    uint32_t first = LeGetU32(p + 4);
    if (first != startTag1 && first != startTag2) return StatusDamaged;
    uint64_t at = 0;
    while (at + kChunkHeaderSize <= imageLength) {
        uint32_t n = LeGetU32(p + at);
        uint32_t tag = LeGetU32(p + at + 4);
        // The length is used without padding, as chunks lie in memory. The 64-bit sum keeps a huge
        // length from wrapping past the check below.
        uint64_t end = at + kChunkHeaderSize + n;
        if (end > imageLength) return StatusDamaged;
        if (tag == endTag1 || tag == endTag2) {
            void* out = MemAlloc(static_cast<size_t>(end), 0);
            if (!out) return StatusNoMemory;
            std::memcpy(out, p, static_cast<size_t>(end));
            *block = out;
            *length = static_cast<uint32_t>(end);
            return StatusOk;
        }
        at = end;
    }
    return StatusDamaged;
}

// Returns the bytes copied with the closing zero, so "abc" gives 4. The destination must have room
// for them.
uint32_t StreamCopyString(char* destination, const char* source) {
    size_t n = std::strlen(source);
    std::memcpy(destination, source, n + 1);
    return static_cast<uint32_t>(n + 1);
}

// ---- the file layer -----------------------------------------------------------------------------

void FileSetFaultHook(FileFaultHook hook) { gFaultHook = hook; }

// The hook returns an errno value to simulate, or 0 to let the operation go ahead.
int FileFaultFor(FileOp op) { return gFaultHook ? gFaultHook(op) : 0; }

// An errno of 0 also ends up as StatusSystemError, so callers for whom 0 has a meaning must test
// it first, as FileWrite does.
int FileErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return StatusNotFound;
    case EBADF:
        return StatusBadFileHandle;
    case EACCES:
        return StatusAccessDenied;
    case EEXIST:
        return StatusFileExists;
    case EINVAL:
        return StatusInvalidArgument;
    case EMFILE:
        return StatusTooManyFiles;
    case ENOSPC:
    case EDQUOT: // a used-up quota is a full disk to the user
        return StatusDiskFull;
    default:
        return StatusSystemError;
    }
}

namespace {
int Injected(FileOp op) {
    int e = FileFaultFor(op);
    return e ? FileErrorFromErrno(e) : 0;
}

// For calls that take a path, an invalid argument means the path itself, so it is reported as a
// bad name.
int NameError(int status) { return status == StatusInvalidArgument ? StatusBadName : status; }

int OpenMode(const char* path, FILE** file, const char* mode, FileOp op) {
    *file = nullptr;
    if (!path || !*path) return StatusBadName;
    if (int st = Injected(op)) return NameError(st);
    errno = 0;
    FILE* f = std::fopen(path, mode);
    if (!f) return NameError(FileErrorFromErrno(errno));
    *file = f;
    return StatusOk;
}
} // namespace

int FileOpenWrite(const char* path, FILE** file) {
    return OpenMode(path, file, "wb", FileOpOpenWrite);
}

int FileOpenRead(const char* path, FILE** file) {
    // Only regular files are read: opening a named pipe or a device can wait for ever, and a
    // folder has no bytes of its own.
    *file = nullptr;
    if (path && *path) {
        std::error_code error;
        const auto type = std::filesystem::status(path, error).type();
        // These checks count only while error is clear. A path that cannot be examined goes on to
        // OpenMode, whose fopen then supplies the reason.
        if (!error && type != std::filesystem::file_type::regular) return StatusNotRegularFile;
        // The system's tables look like files but are none; some (kmsg) wait for ever when read.
        if (!error && PortIsSystemFile(path)) return StatusNotRegularFile;
        // Nothing to read, and never read.
        if (!error && std::filesystem::file_size(path, error) == 0 && !error)
            return StatusEndOfData;
    }
    return OpenMode(path, file, "rb", FileOpOpenRead);
}

int FileClose(FILE* file) {
    if (!file) return StatusBadFileHandle;
    // The simulated fault is returned only after the real close, so a test of this failure does
    // not leave the file open.
    int injected = Injected(FileOpClose);
    errno = 0;
    if (std::fclose(file) != 0) return FileErrorFromErrno(errno);
    return injected;
}

int FileDelete(const char* path) {
    if (int st = Injected(FileOpDelete)) return NameError(st);
    errno = 0;
    if (std::remove(path) != 0) return NameError(FileErrorFromErrno(errno));
    return StatusOk;
}

int FileWrite(FILE* file, const void* data, uint32_t n) {
    if (n == 0) return StatusOk;
    if (int st = Injected(FileOpWrite)) return st;
    errno = 0;
    // A short write that leaves errno at 0 is reported as a full disk.
    if (std::fwrite(data, 1, n, file) != n)
        return errno ? FileErrorFromErrno(errno) : StatusDiskFull;
    return StatusOk;
}

int FileRead(FILE* file, void* data, uint32_t n) {
    if (n == 0) return StatusOk;
    if (int st = Injected(FileOpRead)) return st;
    errno = 0;
    size_t got;
    if (data) {
        got = std::fread(data, 1, n, file);
    } else {
        // A null stream's callers pass no buffer; read into a small local one.
        uint8_t sink[512];
        got = 0;
        while (got < n) {
            size_t want = n - got < sizeof sink ? n - got : sizeof sink;
            size_t k = std::fread(sink, 1, want, file);
            got += k;
            if (k < want) break;
        }
    }
    if (got == n) return StatusOk;
    // A short read at the end of the file gives 22, while any other short read is an error of the
    // system.
    if (std::feof(file)) return StatusEndOfData;
    return FileErrorFromErrno(errno);
}

int FileSeek(FILE* file, int32_t offset, int mode) {
    if (int st = Injected(FileOpSeek)) return st;
    errno = 0;
    if (std::fseek(file, offset, mode == 0 ? SEEK_SET : mode == 1 ? SEEK_CUR : SEEK_END) != 0)
        return FileErrorFromErrno(errno);
    return StatusOk;
}

int FileTell(FILE* file, uint32_t* position) {
    errno = 0;
    long p = std::ftell(file);
    if (p == -1 && errno) return FileErrorFromErrno(errno);
    // Stream positions are 32-bit, so a file position beyond 4 GiB is reported as an error rather
    // than cut off.
    if (p < 0 || p > 0xFFFFFFFFL) return StatusSystemError;
    *position = static_cast<uint32_t>(p);
    return StatusOk;
}

// Measures the file by seeking to its end, then returns to the old position even if the end could
// not be told. Unbuffered streams depend on that, because they read and write at the FILE's own
// position.
int FileSize(FILE* file, uint32_t* size) {
    uint32_t here = 0;
    int st = FileTell(file, &here);
    if (st) return st;
    errno = 0;
    if (std::fseek(file, 0, SEEK_END) != 0) return FileErrorFromErrno(errno);
    uint32_t end = 0;
    st = FileTell(file, &end);
    std::fseek(file, static_cast<long>(here), SEEK_SET);
    if (st) return st;
    *size = end;
    return StatusOk;
}

int FileSync(FILE* file) {
    if (int st = Injected(FileOpSync)) return st;
    errno = 0;
    // Passes the C library's buffered output to the system, so that a failure to write it shows
    // before the file is closed.
    if (std::fflush(file) != 0) return FileErrorFromErrno(errno);
    return StatusOk;
}
