#pragma once
// The document file: "KRV4", a header chunk (900) and sections of pages, custom tools and data
// blocks, each framed by a version chunk (902) and an end chunk (903); the handheld form
// (".kr4": format version 1, handheld pages, no tools); recognition of the older formats.
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"

#include <cstdint>

struct DocumentRecord;
struct SketchRecord;
struct BusyTracker;

enum DocFileTag : uint32_t {
    DocTagHeader = 900,
    DocTagVersion = 902,
    DocTagSectionEnd = 903,
    DocTagBlock = 1004,
    DocTagBlockEnd = 1005,
};

enum DocSectionKind : int {
    SectionDocument = 0,
    SectionPageKind = 1,
    SectionToolKind = 2,
    SectionBlock = 3,
    SectionUnsupported = 4,
};

constexpr uint32_t kDocHeaderBytes = 28;
constexpr int kDocFormatVersion = 4;
constexpr int kDocHandheldVersion = 1;
// The version of each section kind this program writes and reads (0: none is readable).
constexpr int kDocCurrentVersions[5] = {4, 4, 4, 1, 0};

// The body of the header chunk, field by field.
struct DocHeader {
    uint16_t formatVersion;
    uint16_t pages, tools, blocks, unsupported; // section counts
    uint16_t showPageTabs;
    uint16_t minimumReader;
    uint16_t currentPage;
    int16_t pageWidth, pageHeight;
    uint16_t textEncoding;
};
void DocHeaderFromBytes(const uint8_t bytes[kDocHeaderBytes], DocHeader* header);
void DocHeaderToBytes(const DocHeader& header, uint8_t bytes[kDocHeaderBytes]);

// What a version chunk carries.
struct SectionVersion {
    int32_t sectionKind;
    int32_t version;
    int32_t minimumVersion;
    int32_t actions[3]; // unrecognised kind, reader too old, section newer but readable
    const char* texts[3];
};

// Creates a document for the owner and reads the stream into it; on a fatal status there is no
// document. message is the caller's: the text of a version chunk that applied, or none.
int DocOpenStream(StreamHandle stream, DocumentRecord** document, int* openAsCopy, void* owner,
                  char** message, int toolOnly);
int DocReadStream(StreamHandle stream, DocumentRecord* document, int* openAsCopy, void* owner,
                  char** message, int toolOnly);
// sectionCount, docVersion, currentPage and textEncoding may not be null.
int DocReadHeader(StreamHandle stream, DocumentRecord* document, int* sectionCount, int* docVersion,
                  int* currentPage, int* textEncoding);
int DocVersionRead(StreamHandle stream, int* sectionKind, int* action, StreamVersionInfo* version,
                   char** message, int docVersion);
int DocVersionWrite(StreamHandle stream, const SectionVersion& info);
int DocReadBlockSection(StreamHandle stream, DocumentRecord* document);
// Reads chunks until the next one is an end chunk (which is not read).
int DocSkipSection(StreamHandle stream);
// Reads a page stream into a new sketch and appends it to the document (the page is null when
// nothing was appended).
int DocReadPageSection(StreamHandle stream, DocumentRecord* document, void* owner,
                       SketchRecord** page, int olderFormat, const StreamVersionInfo* version,
                       BusyTracker* busy, int* textEncoding);
int DocWriteStream(StreamHandle stream, DocumentRecord* document, int handheld);

// The host's side of opening and saving a file.
// Opens the file and reads it; the handheld form is remembered from the path by the caller.
// A document without a current page is freed (40); one whose file name another open document
// bears opens as a copy with notice 6.
int DocOpenFile(const char* path, DocumentRecord** document, int* openAsCopy, void* owner,
                char** message);
// Writes the document into a temporary file beside the target, which then replaces the target;
// on success the document and its tools are marked saved.
int DocSaveFile(const char* path, DocumentRecord* document, int handheld);
// The status an open reports to the user: a fatal status becomes 38 for the extension "krs" and
// 33 for any extension other than kr4, krv, krx and krt; a result without a current page is 40.
int DocOpenAlertCode(int status, const char* path, bool hasCurrentPage);
// The alert a save shows: none (0) for 0 and for 104.
int DocSaveAlertCode(int status);
