#pragma once
// The Merge Text, Merge Text To Point and Split Merged Text commands: a merged text from the
// selection, as a plain row of references or filled into a template caption ("={1} and {2}").
#include "engine/core/ptr_pool.h"
#include "engine/mfs/mfs_style.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;
struct MfsWriteOptions;
struct ShortPoint;

// The write options of a template, the formatted-text writer's own first.
struct MergeTemplateOptions {
    MfsWriteOptions* base;
    int32_t candidates;
    PtrList list;
    int32_t equalsRemoved;
    uint32_t baseStamp;
    int32_t renumber;
};

void MergedTextCommand(int32_t parameter);
void CmdMergeText(int32_t parameter);
void MergeTextToPoint(ObjectRecord* text, ObjectRecord* point);
// 0 tree built from a template, 1 no template, 2 failure.
int MergeTemplateTree(PtrList* list, MfsNode** tree, ShortPoint* position, MfsStyle* style);
// Mode 0 plain text, 1 template mark-up; the text is a new block (MemFree). 0 or 2.
int MergeTemplateWrite(MfsNode* tree, char** text, int mode, PtrList list, int* length);
int MergeTemplateWriteNode(MfsNode* node, char** cursor, int* count, MfsWriteOptions* options);
void MergeTokenFormat(char* buffer, int parentIndex, int format, bool braces);
MfsNode* MergedTextRefNew(ObjectRecord* object, int parentIndex, int format);
MfsNode* MergedTextDefaultRow(PtrList list, ShortPoint* position, MfsStyle* style);
