#pragma once
// Streams and chunks: every byte the engine reads or writes passes through here.
//
// A stream is a 16-bit handle into the stream table. Five kinds share one set of operations:
// a file closed on close, a file kept open, growable memory, a fixed caller buffer and a null
// stream that only counts. Errors are status codes that stick: after the first failure every
// operation on the stream returns that code at once. A chunk is a ChunkHeader {u32 length,
// u32 tag} and the data, padded to an even length on file streams only.
#include <cstdint>
#include <cstdio>

using StreamHandle = uint16_t;

enum StreamKind : int32_t {
    StreamKindFree = 0,
    StreamKindFile = 1,     // file, closed on close
    StreamKindFileKept = 2, // file, kept open on close
    StreamKindMemory = 3,   // growable memory
    StreamKindFixed = 4,    // fixed caller buffer
    StreamKindNull = 5,     // counts only
};

struct StreamStats {
    int32_t error;
    uint32_t reserved; // always 0
    uint32_t extent;
    uint32_t largestChunk;
};

constexpr uint32_t kChunkHeaderSize = 8;
constexpr int kStreamPathSize = 260;

// ---- the table ------------------------------------------------------------------------------

// Creates the table (true when it exists afterwards) and resets the free-slot hint.
bool StreamTableCreate();
// Frees the table and everything its open streams own.
void StreamTableFree();

// ---- opening and closing ----------------------------------------------------------------------

int StreamOpenWrite(const char* path, StreamHandle* handle);
int StreamOpenRead(const char* path, StreamHandle* handle);
// Opens a new temporary file beside the target for writing; its path goes into tempPath
// (kStreamPathSize bytes). The caller later replaces the target with it (StreamCommitFile).
int StreamOpenWriteByName(const char* target, char* tempPath, StreamHandle* handle);
// A stream over a file the caller keeps: closing the stream leaves the file open.
int StreamOpenKeptFile(FILE* file, StreamHandle* handle);
int StreamOpenMemory(uint32_t initialSize, StreamHandle* handle);
// Memory stream over a MemAlloc block, which the stream now owns (also on failure).
int StreamOpenAdopt(void* block, uint32_t length, StreamHandle* handle);
int StreamOpenCopy(const void* data, uint32_t length, StreamHandle* handle);
int StreamOpenFixed(void* buffer, uint32_t capacity, StreamHandle* handle);
int StreamOpenNull(StreamHandle* handle);

// Closes; the result is the sticky error with end-of-data reported as success. Memory, fixed
// and null streams stay allocated (closed) until taken or disposed.
int StreamClose(StreamHandle handle, StreamStats* stats);
// The whole data as one MemAlloc block owned by the caller; null and length 0 on any error.
void* StreamTakeMemory(StreamHandle handle, uint32_t* length);
void StreamDisposeMemory(StreamHandle handle);
int StreamGetError(StreamHandle handle);
int StreamGetStats(StreamHandle handle, StreamStats* stats);
int StreamDeleteFile(const char* path);

// Safe saving: a stream opened with StreamOpenWriteByName is closed and, when everything
// succeeded, its file is flushed to disk and renamed over the target; on any failure the
// temporary file is removed and the target is left as it was. Returns the first failure.
int StreamCommitFile(StreamHandle handle, const char* target, const char* tempPath);

// ---- byte transfer ----------------------------------------------------------------------------

int StreamWrite(StreamHandle handle, const void* data, uint32_t n);
int StreamRead(StreamHandle handle, void* data, uint32_t n);
// Reads n bytes into the stream's scratch buffer; the pointer lasts until its next scratch use.
int StreamReadScratch(StreamHandle handle, const uint8_t** data, uint32_t n);
int StreamReadAlloc(StreamHandle handle, void** block, uint32_t n, unsigned memFlags);
// Mode 0 sets the position; any other mode adds the offset.
int StreamSeek(StreamHandle handle, int32_t offset, int mode);
int StreamTell(StreamHandle handle, uint32_t* position);
int StreamSize(StreamHandle handle, uint32_t* size);

// ---- chunks -----------------------------------------------------------------------------------

int StreamWriteChunkHeader(StreamHandle handle, uint32_t length, uint32_t* paddedLength,
                           uint32_t tag);
int StreamWriteChunk(StreamHandle handle, uint32_t length, uint32_t tag, const void* data);
int StreamReadChunkHeader(StreamHandle handle, uint32_t* tag, uint32_t* length,
                          uint32_t* paddedLength);
// Reads a chunk into the scratch buffer; data is null for an empty chunk.
int StreamReadChunk(StreamHandle handle, uint32_t* tag, uint32_t* length, const uint8_t** data);
int StreamReadChunkAlloc(StreamHandle handle, uint32_t* tag, uint32_t* length, void** block,
                         unsigned memFlags);
// Reads a chunk into a caller's buffer: 0 when its padded length fits exactly (or is 0), 3 when
// shorter, 4 when longer (the rest is skipped). The stream stands after the chunk.
int StreamReadChunkFixed(StreamHandle handle, uint32_t* tag, uint32_t* length, void* buffer,
                         uint32_t capacity);
// The next chunk's tag, the stream left where it was; 0 at the end of the data (which sticks).
uint32_t StreamPeekChunkTag(StreamHandle handle);
// The next 32-bit word (the next chunk's length), the same way.
uint32_t StreamPeekWord(StreamHandle handle);
int StreamSkipChunks(StreamHandle handle, uint32_t count, bool keepPosition);
int StreamReadAll(StreamHandle handle, void* buffer, uint32_t capacity, uint32_t* length);
// In a chunk image in memory whose first chunk carries startTag1 or startTag2, copies
// everything up to the end of the first chunk carrying endTag1 or endTag2 into a new block.
int StreamCopyChunkRun(const void* image, uint32_t imageLength, void** block, uint32_t* length,
                       uint32_t startTag1, uint32_t startTag2, uint32_t endTag1, uint32_t endTag2);
// Copies a NUL-terminated string; returns its length + 1.
uint32_t StreamCopyString(char* destination, const char* source);

// Padded length of a chunk's data on a stream of the given kind, without wrapping.
uint64_t StreamPaddedLength(int32_t kind, uint32_t length);

// ---- the file layer -----------------------------------------------------------------------------

int FileOpenWrite(const char* path, FILE** file);
int FileOpenRead(const char* path, FILE** file);
int FileClose(FILE* file);
int FileDelete(const char* path);
int FileWrite(FILE* file, const void* data, uint32_t n);
int FileRead(FILE* file, void* data, uint32_t n);
int FileSeek(FILE* file, int32_t offset, int mode);
int FileTell(FILE* file, uint32_t* position);
int FileSize(FILE* file, uint32_t* size);
// Flushes the file's buffers (PortReplaceFile puts the data on the disk before renaming).
int FileSync(FILE* file);
int FileErrorFromErrno(int error);

// A seam for tests: when set, the file layer asks the hook before each operation and fails
// with the errno it returns (0 lets the operation run).
enum FileOp {
    FileOpOpenWrite,
    FileOpOpenRead,
    FileOpClose,
    FileOpDelete,
    FileOpWrite,
    FileOpRead,
    FileOpSeek,
    FileOpSync,
    FileOpReplace
};
using FileFaultHook = int (*)(FileOp op);
void FileSetFaultHook(FileFaultHook hook);
// Asks the hook (0 when none is set); the port's file functions call it too.
int FileFaultFor(FileOp op);
