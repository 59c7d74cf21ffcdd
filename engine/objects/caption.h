#pragma once
// Captions and merged texts (kind 0): creating a caption, the undo items of text and width
// changes, the width handle and its drag, the value references of merged texts and their
// rebuilding, texts merged to a point, splitting, and the text-provider tables through which
// objects offer their texts to merged texts and tables.
#include "engine/core/geometry.h"
#include "engine/mfs/mfs_style.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;

// What an object offers to merged texts, by format.
struct TextProvider {
    int (*hideWhenMerged)(ObjectRecord* object);
    int (*formatCount)(ObjectRecord* object);
    void (*formatInfo)(ObjectRecord* object, int format, int* followsValue, int* followsNames);
    // The format's tree; isCopy tells whether the caller owns it (1) or it is the source's (0).
    MfsNode* (*formatText)(ObjectRecord* object, int format, int* recompose, int* flatten,
                           int* ownStyle, MfsStyle* style, int* isCopy);
};
// Simple objects (their labels), the text-bearing kinds (their own texts); measurements have
// theirs in MeasureLabelFormats.
extern const TextProvider TextProviderTable;
extern const TextProvider TextKindProviderTable;
const TextProvider* TextProviderOf(ObjectRecord* object);

// An entry of a merged text's value-reference list (four words).
struct MergedTextRef {
    ObjectRecord* source;
    uintptr_t format;
    MfsNode* choice;
    uintptr_t seenCount;
};
constexpr int kMergedRefWords = 4;

int CaptionCreateAt(ShortPoint point, int wrapWidth, int minimumHeight);
// The wrap width a caption created at x gets without a given one.
int CaptionDefaultWrap(int x);

void TextChangeRecord(ObjectRecord* caption, MfsNode* tree, int32_t shift);

bool CaptionWidthHandleShown(const ObjectRecord* caption);
bool CaptionWidthHit(const ObjectRecord* caption, ShortPoint point);
bool CaptionWidthBegin(ObjectRecord* caption, ShortPoint point);
void CaptionWidthTrack(ShortPoint point);
void CaptionWidthEnd();

bool MergedTextEditCheck(ObjectRecord* object);
bool MergedTextSplit(ObjectRecord* object);
bool MergedTextHasCustomTemplate(ObjectRecord* object);
int MergedTextCompute(ObjectRecord* object, ObjectRecord* const* parents);
int TextAtPointCompute(ObjectRecord* object, ObjectRecord* const* parents);
void MergedTextRebuild(ObjectRecord* object, int refresh);
void MergedTextInvalidate(ObjectRecord* object);
int MergedTextCountRefs(MfsNode* tree);
void MergedTextCollectRefs(ObjectRecord* object);
MfsNode* TextRecomposeValues(MfsNode* tree, int recompose, int flatten);
int MergedTextSingleValue(ObjectRecord* object, ObjectRecord** value);

// The Text Style dialog's request: the style it edits (0 fields mixed) and the title it shows.
struct TextStyleRequest {
    int16_t style[11];
    char title[256];
};
// Runs the Text Style dialog on a style; true on OK (the style then holds the choice).
bool TextStyleDialogRun(int16_t style[11]);

// Runs the Label Multiple Objects dialog on a first label (edited in place, size bytes) and
// the show-labels box; true on OK.
bool LabelMultipleDialogRun(char* text, int size, bool* showLabels);

// Installs the providers, compute routines and undo appliers.
void CaptionsRegister();
