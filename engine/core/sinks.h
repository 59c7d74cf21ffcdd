#pragma once
// Byte sinks: a small class library beside the plain engine, for the picture code. Sinks read
// and write bytes through virtual operations; the binary reader and writer move numbers
// through a sink, byte-reversed when the data is big-endian. This is the only engine code that
// throws: stream failures as KrvErrTag, platform failures as zel_XPlatformError, allocation
// failures as std::bad_alloc and the limiting sink as std::underflow_error/overflow_error. Its
// callers catch everything at their entry points and return a status.
#include "engine/core/stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

// An engine status thrown by a sink.
enum KrvErrTag : int {};

class zel_XPlatformError : public std::runtime_error {
public:
    explicit zel_XPlatformError(int code) : std::runtime_error(""), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

constexpr uint32_t kSinkUnlimited = 0xFFFFFFFFu;

class zel_CSink {
public:
    virtual ~zel_CSink() = default;
    virtual bool CanRead() { return ReadableBytes() > 0; }
    virtual bool CanWrite() { return WritableBytes() > 0; }
    virtual uint32_t ReadableBytes() { return 0; }
    virtual uint32_t WritableBytes() { return 0; }
    virtual uint32_t Size() { return 0; }
    virtual void SetSize(uint32_t) {}
    virtual uint32_t Position() { return 0; }
    virtual void Seek(uint32_t) {}
    virtual void Reset() { Flush(); }
    virtual void Flush() {}
    // Returns the bytes still readable afterwards.
    virtual uint32_t Read(void* buffer, uint32_t n) = 0;
    virtual void Write(const void* buffer, uint32_t n) = 0;
};

// A sink over a handle that answers size, tell, seek, read and write with a status: an engine
// stream or an open file of the file layer. It counts the bytes left to read itself, so that
// ReadableBytes costs no call.
template <class Calls> class zel_CHandleSink : public zel_CSink {
public:
    using Handle = typename Calls::Handle;
    explicit zel_CHandleSink(Handle handle);
    uint32_t ReadableBytes() override { return readable_; }
    uint32_t WritableBytes() override { return writable_; }
    uint32_t Size() override;
    uint32_t Position() override;
    void Seek(uint32_t position) override;
    void Reset() override { Seek(0); }
    uint32_t Read(void* buffer, uint32_t n) override;
    void Write(const void* buffer, uint32_t n) override;

private:
    void Recount();
    Handle handle_;
    uint32_t readable_ = 0;
    uint32_t writable_ = kSinkUnlimited;
};

struct zel_StreamSlotCalls {
    using Handle = StreamHandle;
    static constexpr auto size = StreamSize;
    static constexpr auto tell = StreamTell;
    static constexpr auto seek = StreamSeek;
    static constexpr auto read = StreamRead;
    static constexpr auto write = StreamWrite;
};

struct zel_FileCalls {
    using Handle = FILE*;
    static constexpr auto size = FileSize;
    static constexpr auto tell = FileTell;
    static constexpr auto seek = FileSeek;
    static constexpr auto read = FileRead;
    static constexpr auto write = FileWrite;
};

// A sink over an engine stream.
using zel_CStreamSlotSink = zel_CHandleSink<zel_StreamSlotCalls>;
// A sink over an open file of the file layer.
using zel_CFileSink = zel_CHandleSink<zel_FileCalls>;
extern template class zel_CHandleSink<zel_StreamSlotCalls>;
extern template class zel_CHandleSink<zel_FileCalls>;

class zel_CFilterSink : public zel_CSink {
public:
    explicit zel_CFilterSink(zel_CSink& inner) : inner_(inner) {}
    uint32_t ReadableBytes() override { return inner_.ReadableBytes(); }
    uint32_t WritableBytes() override { return inner_.WritableBytes(); }
    uint32_t Size() override { return inner_.Size(); }
    void SetSize(uint32_t n) override { inner_.SetSize(n); }
    uint32_t Position() override { return inner_.Position(); }
    void Seek(uint32_t position) override { inner_.Seek(position); }

protected:
    zel_CSink& inner_;
};

// Reads at most a limit from the inner sink; on destruction drops what remains of the limit.
class zel_CLimitingReadSink : public zel_CFilterSink {
public:
    zel_CLimitingReadSink(zel_CSink& inner, uint32_t limit)
        : zel_CFilterSink(inner), limit_(limit) {}
    // Never throws: a failure while dropping the rest is left to the inner sink's state.
    ~zel_CLimitingReadSink() override;
    uint32_t ReadableBytes() override;
    uint32_t WritableBytes() override { return 0; }
    uint32_t Size() override { return limit_; }
    void Seek(uint32_t) override {}
    uint32_t Read(void* buffer, uint32_t n) override;
    void Write(const void* buffer, uint32_t n) override;

private:
    uint32_t limit_;
};

class zel_CBinaryIO {
public:
    zel_CBinaryIO(zel_CSink& sink, bool swap) : sink_(sink), swap_(swap) {}
    virtual ~zel_CBinaryIO() = default;
    virtual bool Swapping() const { return swap_; }
    zel_CSink& Sink() { return sink_; }

protected:
    zel_CSink& sink_;
    bool swap_;
};

class zel_CBinaryReader : public zel_CBinaryIO {
public:
    using zel_CBinaryIO::zel_CBinaryIO;
    uint8_t ReadU8();
    int8_t ReadS8() { return int8_t(ReadU8()); }
    char ReadChar() { return char(ReadU8()); }
    unsigned char ReadUChar() { return ReadU8(); }
    uint16_t ReadU16();
    int16_t ReadS16() { return int16_t(ReadU16()); }
    uint32_t ReadU32();
    int32_t ReadS32() { return int32_t(ReadU32()); }
    float ReadFloat();
    double ReadDouble();
    void Skip(uint32_t n);
    void ReadBytes(void* buffer, uint32_t n);
    void ReadBytes(uint8_t* buffer, uint32_t n) { ReadBytes(static_cast<void*>(buffer), n); }
    void ReadArray16(uint16_t* values, uint32_t count);
    void ReadArray16(int16_t* values, uint32_t count) {
        ReadArray16(reinterpret_cast<uint16_t*>(values), count);
    }
    void ReadArray32(uint32_t* values, uint32_t count);
    void ReadArray32(int32_t* values, uint32_t count) {
        ReadArray32(reinterpret_cast<uint32_t*>(values), count);
    }
    void ReadArray32(float* values, uint32_t count);
    void ReadArray64(double* values, uint32_t count);

private:
    void Exact(void* buffer, uint32_t n);
};

class zel_CBinaryWriter : public zel_CBinaryIO {
public:
    using zel_CBinaryIO::zel_CBinaryIO;
    void WriteU8(uint8_t v) { sink_.Write(&v, 1); }
    void WriteS8(int8_t v) { WriteU8(uint8_t(v)); }
    void WriteChar(char v) { WriteU8(uint8_t(v)); }
    void WriteUChar(unsigned char v) { WriteU8(v); }
    void WriteU16(uint16_t v);
    void WriteS16(int16_t v) { WriteU16(uint16_t(v)); }
    void WriteU32(uint32_t v);
    void WriteS32(int32_t v) { WriteU32(uint32_t(v)); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteBytes(const void* buffer, uint32_t n) { sink_.Write(buffer, n); }
    void WriteBytes(const uint8_t* buffer, uint32_t n) {
        WriteBytes(static_cast<const void*>(buffer), n);
    }
    void WriteArray16(const uint16_t* values, uint32_t count);
    void WriteArray16(const int16_t* values, uint32_t count) {
        WriteArray16(reinterpret_cast<const uint16_t*>(values), count);
    }
    void WriteArray32(const uint32_t* values, uint32_t count);
    void WriteArray32(const float* values, uint32_t count);
    void WriteArray64(const double* values, uint32_t count);

private:
    void Swapped(const void* value, int bytes);
};

// ---- global memory: one owned byte block -------------------------------------------------

struct KrvGlobalBlock;
using KrvGlobal = KrvGlobalBlock*;

// The plain functions behind the owner; none or 0 on failure / for none.
KrvGlobal GlobalBlockAlloc(size_t size);
bool GlobalBlockRealloc(KrvGlobal* block, size_t size);
void GlobalBlockFree(KrvGlobal block);
size_t GlobalBlockSize(KrvGlobal block);
uint8_t* GlobalBlockData(KrvGlobal block);

class zel_CGlobalMem {
public:
    zel_CGlobalMem() = default;
    explicit zel_CGlobalMem(size_t size); // throws std::bad_alloc
    explicit zel_CGlobalMem(KrvGlobal adopt) : block_(adopt) {}
    zel_CGlobalMem(const zel_CGlobalMem& other);
    zel_CGlobalMem& operator=(const zel_CGlobalMem& other);
    ~zel_CGlobalMem() { Free(); }
    size_t Size() const { return GlobalBlockSize(block_); }
    void Resize(size_t size); // throws std::bad_alloc
    KrvGlobal Release() {
        KrvGlobal b = block_;
        block_ = nullptr;
        return b;
    }
    void Free() {
        GlobalBlockFree(block_);
        block_ = nullptr;
    }
    KrvGlobal Handle() const { return block_; }

private:
    void CopyFrom(const zel_CGlobalMem& other);
    KrvGlobal block_ = nullptr;
};

// Locks a block for its lifetime (a block here is always addressable; the checked form throws
// zel_XPlatformError when there is no block to lock).
class zel_CGlobalLock {
public:
    explicit zel_CGlobalLock(KrvGlobal block, bool checked = false);
    uint8_t* Address() const { return address_; }

private:
    uint8_t* address_;
};
