/*
 * Applies one text style to a selection holding a caption and a point, then checks that the
 * caption and the stored defaults took it and the point did not.
 */
#include "engine/core/kind_table.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/type_table.h"
#include "engine/mfs/selection_style.h"
#include "tests/core/graph_fixture.h"

#include <gtest/gtest.h>

using namespace graphtest;

namespace {

using SelectionStyleTest = GraphTest;

TEST_F(SelectionStyleTest, TextStyleReachesCaptionsAndTheDefaults) {
    ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code;
    ObjectRecord* caption = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(ObjTextStyle(caption)[1], 12); // the default caption size
    ObjectRecord* a = FreePoint(0, 0, "A");
    // Points into the live preferences, so the checks at the end see what SelApplyTextStyle
    // changed.
    int16_t(*defaults)[11] = PrefsGlobal().textStyles;
    SelAdd(caption);
    SelAdd(a); // label not shown: takes no part
    int16_t style[11] = {};
    // Colour entries hold the component plus one, so 1 means a component of 0. Red 0x10 and blue
    // 0x20 give 0x200010.
    style[7] = 0x10 + 1; // red 0x10
    style[8] = 1;
    style[9] = 0x20 + 1;
    SelApplyTextStyle(style, 1, 0);
    // Entry 1 of the style is zero, so the step from 12 to 14 comes from the arguments after it.
    EXPECT_EQ(ObjTextStyle(caption)[1], 14);
    EXPECT_EQ(caption->colour, 0x200010u);
    EXPECT_EQ(ObjTextStyle(a)[7], 0);
    EXPECT_EQ(defaults[1][7], 0x11);
    EXPECT_EQ(defaults[1][1], 14);
}

} // namespace
