/*
 * Builds a caption by taking the text kind's default creation record and swapping its tree for one
 * parsed from the given text. The object is then created from that record, updated and laid out,
 * so a test gets it ready to use.
 */
#pragma once
// A caption holding plain text, made in the current sketch as the text kind makes it.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/type_table.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/text_kinds.h"

#include <cstring>
#include <gtest/gtest.h>

inline ObjectRecord* TestCaption(const char* text, int x, int y) {
    MfsStyle style;
    MfsStyleInit(&style, 0);
    TextCreationRecord record;
    TextObjCreateDefault(&record, &style, x, y);
    // The default tree is freed before the slot is overwritten, while the record still points to
    // it.
    MfsNodeFree(record.tree);
    record.tree = MfsFromPlainText(text, int(std::strlen(text)), 0);
    const ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code = -1;
    ObjectRecord* o = ObjCreateFull(spec, &record, 0, 0, nullptr, &code, 1);
    MfsNodeFree(record.tree);
    EXPECT_NE(o, nullptr);
    ObjUpdate(o, nullptr, 1);
    ObjRelayoutText(o, 0);
    return o;
}
