/*
 * Moves bytes and numbers between memory and streams or files, turning status codes into
 * exceptions on the way. Handle sinks do the actual input and output and keep a running count of
 * what is left; the limiting sink wraps another sink and caps how much may be read from it. The
 * binary reader and writer sit on top of a sink and reverse the bytes of each number when their
 * swap flag is set. The last part is independent of the sinks: an owned, resizable byte block with
 * a copying owner class and a lock that hands out its address.
 */
#include "engine/core/sinks.h"

#include "engine/core/memory.h"
#include "engine/core/status.h"

#include <cstring>
#include <new>

namespace {
// The status is thrown as its own enum type, so a handler can tell it from a plain int.
[[noreturn]] void ThrowStatus(int status) { throw KrvErrTag(status); }

void Check(int status) {
    if (status) ThrowStatus(status);
}

template <typename T> T Reversed(T value) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&value, b, sizeof(T));
    return value;
}

void ReverseEach(void* values, uint32_t count, int width) {
    auto* p = static_cast<uint8_t*>(values);
    for (uint32_t i = 0; i < count; ++i, p += width)
        for (int k = 0; k < width / 2; ++k)
            std::swap(p[k], p[width - 1 - k]);
}
} // namespace

// ---- stream and file sinks ---------------------------------------------------------------

template <class Calls> zel_CHandleSink<Calls>::zel_CHandleSink(Handle handle) : handle_(handle) {
    Recount();
}

// A failed call, or a position past the end, counts as nothing to read; without the position test
// the unsigned subtraction would wrap to a huge count.
template <class Calls> void zel_CHandleSink<Calls>::Recount() {
    uint32_t size = 0, position = 0;
    if (Calls::size(handle_, &size) || Calls::tell(handle_, &position) || position > size)
        readable_ = 0;
    else
        readable_ = size - position;
}

template <class Calls> uint32_t zel_CHandleSink<Calls>::Size() {
    uint32_t size = 0;
    Check(Calls::size(handle_, &size));
    return size;
}

template <class Calls> uint32_t zel_CHandleSink<Calls>::Position() {
    uint32_t position = 0;
    Check(Calls::tell(handle_, &position));
    return position;
}

// The count is taken afresh after moving, which also restores readable_ after a failed read had
// set it to 0.
template <class Calls> void zel_CHandleSink<Calls>::Seek(uint32_t position) {
    Check(Calls::seek(handle_, int32_t(position), 0));
    Recount();
}

template <class Calls> uint32_t zel_CHandleSink<Calls>::Read(void* buffer, uint32_t n) {
    if (int st = Calls::read(handle_, buffer, n)) {
        readable_ = 0;
        ThrowStatus(st);
    }
    // Clamped at 0 rather than allowed to wrap; with 10 bytes counted, reading 4 leaves 6.
    readable_ = n > readable_ ? 0 : readable_ - n;
    return readable_;
}

template <class Calls> void zel_CHandleSink<Calls>::Write(const void* buffer, uint32_t n) {
    if (int st = Calls::write(handle_, buffer, n)) {
        writable_ = 0;
        ThrowStatus(st);
    }
    // An unlimited sink stays unlimited after a successful write; a failed one sets the count to
    // 0, and CanWrite is false from then on.
    if (writable_ != kSinkUnlimited) writable_ = n > writable_ ? 0 : writable_ - n;
}

// The member bodies live in this file and the header declares these instances extern, so a new
// Calls type needs its own line here.
template class zel_CHandleSink<zel_StreamSlotCalls>;
template class zel_CHandleSink<zel_FileCalls>;

// ---- limiting sink ----------------------------------------------------------------------

zel_CLimitingReadSink::~zel_CLimitingReadSink() {
    try {
        uint8_t scrap[256];
        // Leaves the inner sink just past the limited section, or at its end if that comes first.
        // With 600 bytes of limit left and enough data, the reads are 256, 256 and 88.
        while (limit_ > 0 && inner_.CanRead()) {
            uint32_t n = limit_ < sizeof scrap ? limit_ : uint32_t(sizeof scrap);
            const uint32_t have = inner_.ReadableBytes();
            if (n > have) n = have;
            inner_.Read(scrap, n);
            limit_ -= n;
        }
    } catch (...) {
        // The inner sink keeps its failure; a destructor must not throw.
    }
}

uint32_t zel_CLimitingReadSink::ReadableBytes() {
    uint32_t inner = inner_.ReadableBytes();
    return limit_ < inner ? limit_ : inner;
}

// A request beyond the limit still delivers what is left before throwing: with limit 10 and n =
// 16, 10 bytes reach the buffer and the limit drops to 0. If the inner read throws, the limit is
// unchanged.
uint32_t zel_CLimitingReadSink::Read(void* buffer, uint32_t n) {
    uint32_t take = n < limit_ ? n : limit_;
    if (take) inner_.Read(buffer, take);
    limit_ -= take;
    if (n > take) throw std::underflow_error("zel_CLimitingReadSink - underflow");
    return ReadableBytes();
}

void zel_CLimitingReadSink::Write(const void*, uint32_t) {
    throw std::overflow_error("zel_CLimitingReadSink - overflow");
}

// ---- binary reader ------------------------------------------------------------------------

void zel_CBinaryReader::Exact(void* buffer, uint32_t n) { sink_.Read(buffer, n); }

uint8_t zel_CBinaryReader::ReadU8() {
    uint8_t v = 0;
    Exact(&v, 1);
    return v;
}

// With swap set on a little-endian machine, the bytes 12 34 (hex) load as 0x3412 and become
// 0x1234.
uint16_t zel_CBinaryReader::ReadU16() {
    uint16_t v = 0;
    Exact(&v, 2);
    return swap_ ? Reversed(v) : v;
}

uint32_t zel_CBinaryReader::ReadU32() {
    uint32_t v = 0;
    Exact(&v, 4);
    return swap_ ? Reversed(v) : v;
}

// The bytes are reversed while still an integer, so no half-converted pattern is ever handled as a
// float.
float zel_CBinaryReader::ReadFloat() {
    uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double zel_CBinaryReader::ReadDouble() {
    uint64_t v = 0;
    Exact(&v, 8);
    if (swap_) v = Reversed(v);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// Reads and discards instead of seeking, because a sink's Seek may do nothing, as in the limiting
// sink, and so that a limit is still charged for the skipped bytes.
void zel_CBinaryReader::Skip(uint32_t n) {
    uint8_t scrap[256];
    while (n) {
        uint32_t k = n < sizeof scrap ? n : uint32_t(sizeof scrap);
        Exact(scrap, k);
        n -= k;
    }
}

void zel_CBinaryReader::ReadBytes(void* buffer, uint32_t n) {
    if (n) Exact(buffer, n);
}

void zel_CBinaryReader::ReadArray16(uint16_t* values, uint32_t count) {
    // Keeps count * 2 within 31 bits, so the largest count is 0x3FFFFFFF. Otherwise the 32-bit
    // product could wrap and too few bytes would be read. The 32-bit and 64-bit forms apply the
    // same bound.
    if (count > 0x7FFFFFFFu / 2) throw std::bad_alloc();
    ReadBytes(values, count * 2);
    if (swap_) ReverseEach(values, count, 2);
}

void zel_CBinaryReader::ReadArray32(uint32_t* values, uint32_t count) {
    if (count > 0x7FFFFFFFu / 4) throw std::bad_alloc();
    ReadBytes(values, count * 4);
    if (swap_) ReverseEach(values, count, 4);
}

void zel_CBinaryReader::ReadArray32(float* values, uint32_t count) {
    ReadArray32(reinterpret_cast<uint32_t*>(values), count);
}

void zel_CBinaryReader::ReadArray64(double* values, uint32_t count) {
    if (count > 0x7FFFFFFFu / 8) throw std::bad_alloc();
    ReadBytes(values, count * 8);
    // The values are reversed in place after one bulk read.
    if (swap_) ReverseEach(values, count, 8);
}

// ---- binary writer ------------------------------------------------------------------------

void zel_CBinaryWriter::Swapped(const void* value, int bytes) {
    uint8_t b[8];
    // Works on a local copy, so the caller's value is never reversed; the buffer holds 8 bytes,
    // the widest number written here.
    std::memcpy(b, value, size_t(bytes));
    if (swap_)
        for (int i = 0; i < bytes / 2; ++i)
            std::swap(b[i], b[bytes - 1 - i]);
    sink_.Write(b, uint32_t(bytes));
}

void zel_CBinaryWriter::WriteU16(uint16_t v) { Swapped(&v, 2); }
void zel_CBinaryWriter::WriteU32(uint32_t v) { Swapped(&v, 4); }
void zel_CBinaryWriter::WriteFloat(float v) { Swapped(&v, 4); }
void zel_CBinaryWriter::WriteDouble(double v) { Swapped(&v, 8); }

void zel_CBinaryWriter::WriteArray16(const uint16_t* values, uint32_t count) {
    // Without swapping, the array goes out in one write; otherwise value by value, which leaves
    // the caller's const array untouched.
    if (!swap_) return WriteBytes(values, count * 2);
    for (uint32_t i = 0; i < count; ++i)
        WriteU16(values[i]);
}

void zel_CBinaryWriter::WriteArray32(const uint32_t* values, uint32_t count) {
    if (!swap_) return WriteBytes(values, count * 4);
    for (uint32_t i = 0; i < count; ++i)
        WriteU32(values[i]);
}

void zel_CBinaryWriter::WriteArray32(const float* values, uint32_t count) {
    WriteArray32(reinterpret_cast<const uint32_t*>(values), count);
}

void zel_CBinaryWriter::WriteArray64(const double* values, uint32_t count) {
    if (!swap_) return WriteBytes(values, count * 8);
    for (uint32_t i = 0; i < count; ++i)
        WriteDouble(values[i]);
}

// ---- global memory ----------------------------------------------------------------------------

struct KrvGlobalBlock {
    size_t size;
    uint8_t* data;
};

KrvGlobal GlobalBlockAlloc(size_t size) {
    auto* b = static_cast<KrvGlobalBlock*>(MemAlloc(sizeof(KrvGlobalBlock), 0));
    if (!b) return nullptr;
    b->size = size;
    b->data = static_cast<uint8_t*>(MemAlloc(size ? size : 1, MemZero));
    if (!b->data) {
        MemFree(b);
        return nullptr;
    }
    return b;
}

// Creates the block when there is none. On failure it returns before the record is updated.
bool GlobalBlockRealloc(KrvGlobal* block, size_t size) {
    if (!*block) {
        *block = GlobalBlockAlloc(size);
        return *block != nullptr;
    }
    void* data = (*block)->data;
    if (!MemRealloc(&data, size ? size : 1, true)) return false;
    // Only the added tail is cleared: growing from 10 to 16 zeroes bytes 10 to 15.
    if (size > (*block)->size)
        std::memset(static_cast<uint8_t*>(data) + (*block)->size, 0, size - (*block)->size);
    (*block)->data = static_cast<uint8_t*>(data);
    (*block)->size = size;
    return true;
}

void GlobalBlockFree(KrvGlobal block) {
    if (!block) return;
    MemFree(block->data);
    MemFree(block);
}

size_t GlobalBlockSize(KrvGlobal block) { return block ? block->size : 0; }
uint8_t* GlobalBlockData(KrvGlobal block) { return block ? block->data : nullptr; }

zel_CGlobalMem::zel_CGlobalMem(size_t size) : block_(GlobalBlockAlloc(size)) {
    if (!block_) throw std::bad_alloc();
}

zel_CGlobalMem::zel_CGlobalMem(const zel_CGlobalMem& other) { CopyFrom(other); }

zel_CGlobalMem& zel_CGlobalMem::operator=(const zel_CGlobalMem& other) {
    // Without this test, self-assignment would free the very bytes to be copied. If the copy
    // throws, the target is left empty.
    if (this != &other) {
        Free();
        CopyFrom(other);
    }
    return *this;
}

// Expects block_ to be empty, since it is overwritten without being freed. Copying an empty owner
// allocates nothing.
void zel_CGlobalMem::CopyFrom(const zel_CGlobalMem& other) {
    if (!other.block_) return;
    block_ = GlobalBlockAlloc(other.Size());
    if (!block_) throw std::bad_alloc();
    std::memcpy(block_->data, other.block_->data, other.Size());
}

void zel_CGlobalMem::Resize(size_t size) {
    if (!GlobalBlockRealloc(&block_, size)) throw std::bad_alloc();
}

// The address is read once, here, so resizing the block during the lock's lifetime can leave it
// stale. Unchecked, a missing block gives a null address.
zel_CGlobalLock::zel_CGlobalLock(KrvGlobal block, bool checked) : address_(GlobalBlockData(block)) {
    if (checked && !address_) throw zel_XPlatformError(6); // an invalid handle
}
