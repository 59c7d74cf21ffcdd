// The Properties and Preferences engine sides: which pages an object gets, the page buffers'
// fill, apply and cancel against the object's stored bytes, the live name-mode rule, the rules
// of the pages whose kinds keep their own records, and the Preferences working copy.
#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/prefs.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/dialogs/preferences.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/measure.h"
#include "platform/qt/unattended.h"
#include "tests/interaction/command_fixture.h"
#include "tests/support/restore.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace {

using cmdtest::CommandTest;

// Drives the property and preference sheets without a window: a fill call copies the stored values
// into page buffers, the test edits buffer items or the label text as a user would, and an apply
// call either stores or cancels them before the buffers are freed. The buffers, the label text,
// the preferences' working copy and the Shift state are globals, so the fixtures and tests put
// them back in order. Results are read from the objects, the undo list, the recorded prompts or a
// byte snapshot. The button pages are also run one at a time through the page table, and the small
// numeric rules are called directly.
std::set<int> PagesOf(ObjectRecord* o) {
    std::set<int> pages;
    for (int k = 0; k < PropsPageCount; ++k)
        if (PropsPageApplies(o, k)) pages.insert(k);
    return pages;
}

class Properties : public CommandTest {
protected:
    // Freeing here covers a test that stops at a failed assertion or ends without freeing. It also
    // runs after tests that have already freed their pages, so a second free must do no harm.
    void TearDown() override {
        PropsFreePages();
        PortTakeRecordedPrompts();
        CommandTest::TearDown();
    }
    // A triangle's worth of objects of every kind this build constructs.
    struct Figure {
        ObjectRecord *a, *b, *c, *segment, *circle, *arc, *interior, *measure;
    };
    // The measurement comes from the menu command, which works on the selection, so the segment is
    // selected first. The new object is then the last in the sketch. Clearing the selection at the
    // end gives tests a neutral start.
    Figure Build() {
        Figure f{};
        f.a = Free(10, 10);
        f.b = Free(110, 20);
        f.c = Free(60, 90);
        f.segment = Make(ProdSegment, {f.a, f.b});
        f.circle = Make(ProdCircleByPoint, {f.a, f.c});
        f.arc = Make(ProdArcThroughPoints, {f.a, f.c, f.b});
        f.interior = Make(ProdCircleInterior, {f.circle});
        Select({f.segment});
        Choose(CmdMeasureLength);
        f.measure = sketch->lastObject;
        EXPECT_EQ(f.measure->kind, KindMeasure);
        SelClear();
        return f;
    }
    // Leaves out b and c. The round-trip test gives those two a hidden state and a label of their
    // own and handles them in a separate loop.
    std::vector<ObjectRecord*> All(const Figure& f) {
        return {f.a, f.segment, f.circle, f.arc, f.interior, f.measure};
    }
};

TEST_F(Properties, EachKindGetsItsPages) {
    Figure f = Build();
    const std::set<int> labelled = {PropsPageObject, PropsPageLabel};
    EXPECT_EQ(PagesOf(f.a), labelled);
    EXPECT_EQ(PagesOf(f.segment), labelled);
    EXPECT_EQ(PagesOf(f.circle), labelled);
    EXPECT_EQ(PagesOf(f.arc), labelled);
    EXPECT_EQ(PagesOf(f.interior), labelled);
    EXPECT_EQ(PagesOf(f.measure), (std::set<int>{PropsPageObject, PropsPageLabel, PropsPageValue}));

    // Kinds whose modules come later, by their kind, type and production alone.
    struct Case {
        // The two data table rows differ only in their production, and it is the production that
        // adds the Iteration page.
        int kind, type, production;
        std::set<int> pages;
    } cases[] = {
        {KindText, TypeCaption, ProdIndependent, {PropsPageObject}},
        {KindSampledCurve, TypeLocus, ProdIndependent, {PropsPageObject, PropsPagePlot}},
        {KindIterRule, 0, ProdIterRule, {PropsPageObject, PropsPageIteration}},
        {KindIterImage, 0, ProdIterRule, {PropsPageObject, PropsPageIteration}},
        {KindDataTable, TypeDataTable, ProdIndependent, {PropsPageObject, PropsPageDataTable}},
        {KindDataTable,
         TypeDataTable,
         ProdIterDataTable,
         {PropsPageObject, PropsPageIteration, PropsPageDataTable}},
        {KindPicture, 0, ProdIndependent, {PropsPageObject}},
        {KindCoordSystem, TypeCoordSystem, ProdIndependent, {PropsPageObject}},
    };
    for (const Case& c : cases) {
        ObjectRecord o{};
        o.kind = c.kind;
        o.type = c.type;
        o.production = c.production;
        // The zeroed record would otherwise hold 0 here, which is a real index: the same value
        // marks the measurement as a given further down.
        o.toolGiven = -1;
        EXPECT_EQ(PagesOf(&o), c.pages) << KindTable[c.kind].name;
    }
    // Buttons get the page of their action.
    ObjectRecord* hide = ButtonCreate(ButtonActionHide, &f.a, 1, nullptr, 0, 0);
    ObjectRecord* url = ButtonCreate(ButtonActionLinkUrl, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(PagesOf(hide), (std::set<int>{PropsPageObject, PropsPageLabel, PropsPageHideShow}));
    EXPECT_EQ(PagesOf(url), (std::set<int>{PropsPageObject, PropsPageLabel, PropsPageLink}));

    // A given of the tool being defined shows Object and Label only.
    sketch->toolPairCount = 1;
    f.measure->toolGiven = 0;
    EXPECT_EQ(PagesOf(f.measure), labelled);
    f.measure->toolGiven = -1;
    sketch->toolPairCount = 0;
}

TEST_F(Properties, FillThenApplyOrCancelLeavesTheObjectAsStored) {
    Figure f = Build();
    f.b->hidden = ObjHiddenByUser; // shows while its sheet is open
    LabelSet(f.c, "Q", 1);
    // Taken after the hidden state and the label are set, so both belong to the bytes that every
    // later round has to reproduce.
    const std::vector<uint8_t> before = Snapshot();
    // OK comes first, and nothing is reset between rounds. A byte changed by an unedited OK would
    // therefore show up at once and also spoil the Cancel rounds.
    for (bool confirm : {true, false}) {
        for (ObjectRecord* o : All(f)) {
            ASSERT_EQ(PropsFillPages(o, 0), 1);
            PropsApplyPages(confirm);
            PropsFreePages();
            EXPECT_EQ(Snapshot(), before)
                << KindTable[o->kind].name << (confirm ? " OK" : " Cancel");
        }
        for (ObjectRecord* o : {f.b, f.c}) {
            ASSERT_EQ(PropsFillPages(o, 0), 1);
            // Filling the pages really changes the stored hidden state, so both ways of closing
            // have to write the old one back. The snapshot after the apply proves it.
            if (o == f.b) {
                EXPECT_EQ(o->hidden, ObjShown);
            }
            PropsApplyPages(confirm);
            PropsFreePages();
            EXPECT_EQ(Snapshot(), before) << (confirm ? " OK" : " Cancel");
        }
    }
    EXPECT_EQ(f.b->hidden, ObjHiddenByUser);
}

TEST_F(Properties, TheObjectAndLabelPagesApplyWhatWasChanged) {
    Figure f = Build();
    // Hidden unchecked on OK shows the object with one undo record; a superseded point left
    // checked keeps its state.
    f.b->hidden = ObjHiddenByUser;
    f.c->hidden = ObjHiddenSuperseded;
    // Comparing the list's last record before and after is enough to see that applying added an
    // undo record.
    UndoRecord* last = sketch->undoLast;
    ASSERT_EQ(PropsFillPages(f.b, 0), 1);
    // Item 2 of the Object page is the hidden check box. It is written straight into the buffer,
    // as the sheet would do it.
    PropsSet.pages[PropsPageObject][2].value.integer = 0;
    PropsApplyPages(true);
    PropsFreePages();
    EXPECT_EQ(f.b->hidden, ObjShown);
    EXPECT_NE(sketch->undoLast, last);
    ASSERT_EQ(PropsFillPages(f.c, 0), 1);
    // Nothing is edited here. Storing the box as a plain yes or no would turn the superseded state
    // into hidden by user.
    PropsApplyPages(true);
    PropsFreePages();
    EXPECT_EQ(f.c->hidden, ObjHiddenSuperseded);

    ASSERT_EQ(PropsFillPages(f.a, PropsPageLabel), 1);
    EXPECT_EQ(PropsSet.firstPage, PropsPageLabel);
    // Filling the pages also selects the object whose sheet is opened.
    EXPECT_TRUE(ObjIsSelected(f.a));
    // The label text travels in a global buffer and not in a page item. Item 1 of the Label page
    // holds the choice to show it.
    std::strcpy(PropsLabelText, "Start");
    PropsSet.pages[PropsPageLabel][1].value.integer = 1;
    PropsApplyPages(true);
    PropsFreePages();
    int n = 0;
    EXPECT_STREQ(LabelText(f.a, &n), "Start");
    EXPECT_TRUE(LabelIsShown(f.a));
    // A label cleared is hidden.
    ASSERT_EQ(PropsFillPages(f.a, PropsPageLabel), 1);
    PropsLabelText[0] = 0;
    PropsApplyPages(true);
    PropsFreePages();
    EXPECT_FALSE(LabelIsShown(f.a));
}

// The choice moves only when text appears where there was none, or disappears. Going from "m0" to
// "m1" keeps value only, because the user's choice already took the label into account, and "m1"
// to "m1" is no change at all. Spaces alone count as cleared.
TEST_F(Properties, TypingALabelMovesTheValuePageToTheLabelAndClearingItBack) {
    Figure f = Build();
    struct Case {
        int stored;       // the measurement's name mode
        int shown;        // the Value page's choice when the label text changes
        const char* seen; // the label text the page knew
        const char* typed;
        int expected;
    } cases[] = {
        {MeasureLabelTemplate, MeasureLabelTemplate, "", "m1", MeasureLabelObject},
        {MeasureLabelTemplate, MeasureLabelValueOnly, "", "m1", MeasureLabelObject},
        {MeasureLabelTemplate, MeasureLabelValueOnly, "m0", "m1", MeasureLabelValueOnly},
        {MeasureLabelTemplate, MeasureLabelObject, "m1", "", MeasureLabelValueOnly},
        {MeasureLabelTemplate, MeasureLabelObject, "m1", "   ", MeasureLabelValueOnly},
        {MeasureLabelCustom, MeasureLabelCustom, "", "m1", MeasureLabelObject},
        {MeasureLabelTemplate, MeasureLabelTemplate, "m1", "m1", MeasureLabelTemplate},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PropsFillPages(f.measure, 0), 1);
        // Set after the fill, so the stored mode and the choice on the page can be varied
        // independently of each other.
        MeasureDataOf(f.measure)->labelMode = c.stored;
        PropsSet.pages[PropsPageValue][1].value.integer = c.shown;
        // Stands in for the text from the previous change call. PropsSheetChanged compares the
        // typed text with it to tell a first label from an edited one.
        std::strcpy(PropsLabelTextSeen, c.seen);
        std::strcpy(PropsLabelText, c.typed);
        EXPECT_EQ(PropsSheetChanged(&PropsSet), 0);
        EXPECT_EQ(PropsSet.pages[PropsPageValue][1].value.integer, c.expected)
            << c.stored << " " << c.shown << " '" << c.seen << "' -> '" << c.typed << "'";
        // Restored before the cancel, so the next case is filled from a measurement in its usual
        // mode.
        MeasureDataOf(f.measure)->labelMode = MeasureLabelTemplate;
        PropsApplyPages(false);
        PropsFreePages();
    }
}

// A parameter shows its value and range on the Value and Parameter pages, and changing the
// value is one undo step.
TEST_F(Properties, ParametersEditTheirValueAndRangeOnTheirPages) {
    // The value 2.5 is the one undo has to bring back at the end of the test.
    ObjectRecord* p = ParamCreateWithValue(0, TypeParameter, 2.5);
    ASSERT_NE(p, nullptr);
    ObjUpdate(p, nullptr, 1);
    EXPECT_EQ(PagesOf(p),
              (std::set<int>{PropsPageObject, PropsPageLabel, PropsPageValue, PropsPageParameter}));
    ASSERT_EQ(PropsFillPages(p, 0), 1);
    PropertyItem* value = PropsSet.pages[PropsPageValue];
    EXPECT_DOUBLE_EQ(value[2].value.real, 2.5);
    EXPECT_NE(value[2].flags, 0);
    EXPECT_EQ(value[3].value.integer, 0);
    PropertyItem* range = PropsSet.pages[PropsPageParameter];
    value[2].value.real = 4;
    range[0].value.real = 9; // reversed ends are put in order
    range[1].value.real = -3;
    // Item 5 is the opposite of continuous: choosing it leaves the range's continuous field at 0.
    range[5].value.integer = 1;
    PropsApplyPages(true);
    PropsFreePages();
    EXPECT_DOUBLE_EQ(ParamGetValue(p), 4);
    ParamRange r;
    ParamGetRange(p, false, &r);
    EXPECT_DOUBLE_EQ(r.minimum, -3);
    EXPECT_DOUBLE_EQ(r.maximum, 9);
    EXPECT_EQ(r.continuous, 0);
    // A single step must bring back 2.5. If applying the pages wrote the value in more than one
    // record, this would stop part of the way.
    UndoStep(1);
    EXPECT_DOUBLE_EQ(ParamGetValue(p), 2.5);
}

TEST_F(Properties, SwitchingObjectsAppliesTheFirstObjectsPages) {
    Figure f = Build();
    ASSERT_EQ(PropsFillPages(f.a, PropsPageLabel), 1);
    std::strcpy(PropsLabelText, "First");
    // Item 1 of the Object page names the object to go to, and item 0 the object being shown.
    // Setting item 1 changes nothing until PropsSwitchObject reads it.
    PropsSet.pages[PropsPageObject][1].value.pointer = f.measure;
    EXPECT_EQ(PropsSwitchObject(&PropsSet), 1);
    EXPECT_EQ(PropsCancelled, 0);
    EXPECT_TRUE(PropsAnyApplied());
    // Without Shift the new object opens on its Object page; its own pages are there.
    EXPECT_EQ(PropsSet.firstPage, PropsPageObject);
    EXPECT_EQ(PropsSet.pages[PropsPageObject][0].value.pointer, f.measure);
    EXPECT_NE(PropsSet.pages[PropsPageValue], nullptr);
    // This cancels the measurement's pages only. The label of the first object was stored by the
    // switch, so it outlives the cancel, and the check below relies on that.
    PropsApplyPages(false);
    PropsFreePages();
    int n = 0;
    EXPECT_STREQ(LabelText(f.a, &n), "First");
    // With Shift the page showing stays when the new object has it.
    ASSERT_EQ(PropsFillPages(f.measure, PropsPageValue), 1);
    PropsSet.pages[PropsPageObject][1].value.pointer = f.segment;
    // The Shift state is a global the switch reads for itself. It stays set for both switches that
    // follow and has to be cleared before the test ends.
    CmdSetShiftState(1);
    PropsSwitchObject(&PropsSet);
    EXPECT_EQ(PropsSet.firstPage, PropsPageObject); // a segment has no Value page
    PropsSet.firstPage = PropsPageLabel;
    PropsSet.pages[PropsPageObject][1].value.pointer = f.circle;
    PropsSwitchObject(&PropsSet);
    EXPECT_EQ(PropsSet.firstPage, PropsPageLabel);
    CmdSetShiftState(0);
    PropsApplyPages(false);
}

// The page rules are plain functions, so they can be checked with numbers alone and need no object
// of the kinds that use them.
TEST_F(Properties, TheRulesOfThePagesWhoseKindsKeepTheirOwnRecords) {
    struct Domain {
        double lo, hi, storedLo, storedHi;
    } domains[] = {{5, 2, 2, 5}, {3, 3, 3, 4}, {-1, 1, -1, 1}};
    // Reversed ends are swapped. Equal ends would leave an empty domain, so the upper one is moved
    // up by 1, as in 3 to 3 becoming 3 to 4.
    for (const Domain& d : domains) {
        double lo = d.lo, hi = d.hi;
        PropsOrderDomain(&lo, &hi);
        EXPECT_EQ(lo, d.storedLo);
        EXPECT_EQ(hi, d.storedHi);
    }
    struct Delay {
        double seconds;
        int tenths;
    } delays[] = {{400, 3000}, {300, 3000}, {12.34, 123},
                  {0.05, 1},   {-2, 0},     {std::numeric_limits<double>::quiet_NaN(), 0}};
    // Seconds become tenths, rounded to the nearest and held between 0 and 3000: 12.34 gives 123,
    // 0.05 gives 1, and 400 stops at 3000. A value that is not a number gives 0.
    for (const Delay& d : delays)
        EXPECT_EQ(PropsPresentDelay(d.seconds), d.tenths) << d.seconds;
    struct Depth {
        int maps, limit, depth;
    } depths[] = {{3, 4000, 7}, {1, 4000, 4000}, {2, 2, 1}, {2, 6, 2}, {4, 100000000, 13}};
    // The depth is the largest whose images, summed over all levels, stay within the limit. Three
    // maps give 3 + 9 + ... + 2187 = 3279 at depth 7, and the next level would add 6561 and pass
    // 4000. A total equal to the limit is allowed: two maps make 2 + 4 = 6 at depth 2.
    for (const Depth& d : depths)
        EXPECT_EQ(PropsIterationMaxDepth(d.maps, d.limit), d.depth) << d.maps << " " << d.limit;
    // The arguments are depth, then maps. The sum is (3^8 - 3) / 2 = 3279, the same total that
    // decides the first depth case above.
    EXPECT_EQ(PropsIterImageCount(7, 3), 3279);

    // The button pages: which page an action gets, and templates that fit their buffers.
    for (int k = 0; k < PropsPageCount; ++k) {
        // The page states its own buffer size. The vector's items start zeroed, so an item the
        // template leaves alone passes the check below.
        std::vector<PropertyItem> items(PropsPageBufferUnits(k));
        PropsPageTable[k].templ(items.data());
        // The floor of 1 lets an item without a maximum hold a yes or no value.
        for (const PropertyItem& it : items)
            EXPECT_LE(it.value.integer, std::max(it.maximum, 1)) << "page " << k;
    }
}

// The button pages run through their buffers on a real button; its fields are set and read
// as the pages read and write them.
TEST_F(Properties, TheButtonPagesThroughTheirBuffers) {
    ObjectRecord* b = ButtonCreate(ButtonActionHide, nullptr, 0, nullptr, 0, 0);
    ASSERT_NE(b, nullptr);
    auto fields = [&] {
        PropsButtonFields f{};
        // An EXPECT is used because the lambda returns a value, and a fatal assertion can only
        // return from a void function.
        EXPECT_TRUE(ButtonPropsGet(b, &f));
        return f;
    };
    // Reads the fields, changes some and writes them all back, so whatever the edit does not
    // mention keeps the value left by the step before.
    auto give = [&](int action, auto edit) {
        PropsButtonFields f = fields();
        f.action = action;
        edit(f);
        ButtonPropsSet(b, &f);
    };
    // Action 8 is none of the kinds: only the label page is added.
    const int pageOf[] = {PropsPageHideShow, PropsPageHideShow,     PropsPageAnimation,
                          PropsPageMove,     PropsPageScroll,       PropsPageLink,
                          PropsPageLink,     PropsPagePresentation, PropsPageLabel};
    for (int action = 0; action <= 8; ++action) {
        ButtonDataOf(b)->action = action;
        EXPECT_EQ(PropsPageForButtonAction(b), pageOf[action]) << action;
        // For action 8 the page is the Label page again. The set folds the duplicate, so two pages
        // are expected instead of three.
        std::set<int> pages = {PropsPageObject, PropsPageLabel, pageOf[action]};
        EXPECT_EQ(PagesOf(b), pages) << action;
    }
    // Does for one page what the sheet does for all of them. The template must come first, because
    // the fill works on items it has prepared, and the edit has to sit between fill and apply.
    auto run = [&](int page, auto edit) {
        std::vector<PropertyItem> items(PropsPageBufferUnits(page));
        PropsPageTable[page].templ(items.data());
        PropsPageTable[page].exchange(PropsFill, b, items.data());
        edit(items.data());
        PropsPageTable[page].exchange(PropsApply, b, items.data());
    };
    // A presentation of one action: no sequential choice, "First Action Stops", 400 s kept
    // as the longest delay.
    give(ButtonActionPresent, [](PropsButtonFields& f) {
        f.options = 0;
        // Delays are stored in tenths of a second, so 50 is shown as 5.0.
        f.delay = 50;
    });
    run(PropsPagePresentation, [](PropertyItem* it) {
        EXPECT_EQ(it[0].flags, 0);
        EXPECT_EQ(it[4].value.integer, 1);
        EXPECT_DOUBLE_EQ(it[5].value.real, 5.0);
        it[5].value.real = 400;
    });
    EXPECT_EQ(fields().delay, 3000);
    // The options were 0 and the edit touched just the delay. Item 4 showed choice 1 for them, and
    // applying that choice stores 0x10.
    EXPECT_EQ(fields().options, 0x10u);
    // Hide/show: a show button becomes a toggle that selects what it shows.
    give(ButtonActionShow, [](PropsButtonFields& f) { f.options = 0; });
    run(PropsPageHideShow, [](PropertyItem* it) {
        EXPECT_EQ(it[0].value.integer, 0);
        it[0].value.integer = 2;
        it[1].value.integer = 1;
    });
    // 5 is two separate bits, 4 and 1, one for each of the two items edited.
    EXPECT_EQ(fields().options, 5u);
    // Move, unchanged, stays as it was.
    give(ButtonActionMove, [](PropsButtonFields& f) {
        f.speed = 2;
        f.options = 1;
    });
    // An empty edit shows that fill and apply agree on how speed and options are coded. A mismatch
    // would change a button each time its sheet was closed with OK.
    run(PropsPageMove, [](PropertyItem*) {});
    EXPECT_EQ(fields().speed, 2);
    EXPECT_EQ(fields().options, 1u);
}

// ---- Preferences ---------------------------------------------------------------------------

class Preferences : public CommandTest {
protected:
    // The whole record is copied after the base set-up, so the state that comes back is the one
    // the command fixture established.
    void SetUp() override {
        CommandTest::SetUp();
        saved = PrefsGlobal();
    }
    // The pages are freed before the global record is overwritten, and normalizing comes last
    // because it has to see the restored values.
    void TearDown() override {
        PrefsFreePages();
        PrefsGlobal() = saved;
        PrefsNormalize(&PrefsGlobal());
        PortTakeRecordedPrompts();
        CommandTest::TearDown();
    }
    PrefsRecord saved;
};

TEST_F(Preferences, ResolutionIsShownPerCentimetreAndStoredPerInch) {
    PrefsWorkCopy = PrefsGlobal();
    PrefsWorkCopy.doc.distanceUnit = UnitCentimetres;
    // The saved and the active resolution start out equal, so the restart prompt can only come
    // from the edit made below.
    PrefsWorkCopy.savedResolution = PrefsWorkCopy.activeResolution = 100;
    PrefsFillPages(1);
    EXPECT_EQ(PrefsSet.firstPage >= PrefsPageExport, true);
    PropertyItem* system = PrefsSet.pages[PrefsPageSystem];
    ASSERT_NE(system, nullptr);
    // 100 / 2.54 is 39.37. Turning that back and rounding gives 100 again, which is why an
    // unedited OK changes nothing.
    EXPECT_NEAR(system[2].value.real, 39.37, 0.005);
    EXPECT_STREQ(static_cast<const char*>(system[3].value.pointer), "pix/cm");
    EXPECT_STREQ(static_cast<const char*>(system[1].value.pointer), "cm/sec");
    PortTakeRecordedPrompts();
    // Unchanged, nothing is asked.
    PrefsApplyPages(true);
    EXPECT_EQ(PrefsWorkCopy.savedResolution, 100);
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    PrefsFreePages();

    PrefsFillPages(1);
    // The earlier pointer went with the freed pages, so it has to be fetched again after the new
    // fill.
    system = PrefsSet.pages[PrefsPageSystem];
    system[2].value.real = 40;
    PrefsApplyPages(true);
    // 40 * 2.54 = 101.6, stored as the whole number 102.
    EXPECT_EQ(PrefsWorkCopy.savedResolution, 102);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, AlertRestartResolution);
    PrefsFreePages();
}

// The unit on one page governs fields on another, so the change call has to rewrite the System
// page's buffer while the sheet is open. Nothing is stored here, and the test ends with a cancel.
TEST_F(Preferences, ChangingTheUnitConvertsTheSystemPageAtOnce) {
    PrefsWorkCopy = PrefsGlobal();
    PrefsWorkCopy.doc.distanceUnit = UnitCentimetres;
    PrefsWorkCopy.savedResolution = 100;
    PrefsFillPages(1);
    PropertyItem* system = PrefsSet.pages[PrefsPageSystem];
    // Read before the unit changes, because the conversion overwrites this item in place.
    const double speedCm = system[0].value.real;
    PrefsSet.pages[PrefsPageUnits][0].value.integer = UnitInches;
    EXPECT_EQ(PrefsSheetChanged(&PrefsSet), 0);
    EXPECT_NEAR(system[2].value.real, 100, 1e-9);
    EXPECT_NEAR(system[0].value.real, speedCm / 2.54, 1e-9);
    EXPECT_STREQ(static_cast<const char*>(system[3].value.pointer), "pix/inch");
    EXPECT_STREQ(static_cast<const char*>(system[1].value.pointer), "inches/sec");
    PrefsSet.pages[PrefsPageUnits][0].value.integer = UnitPixels;
    PrefsSheetChanged(&PrefsSet);
    // For pixels the resolution is still given per inch, so it stays at 100 while the speed's unit
    // text changes.
    EXPECT_NEAR(system[2].value.real, 100, 1e-9);
    EXPECT_STREQ(static_cast<const char*>(system[1].value.pointer), "pix/sec");
    // The sample fields are checked against the maximum being typed.
    PrefsSet.pages[PrefsPageSampling][2].value.integer = 500;
    PrefsSheetChanged(&PrefsSet);
    EXPECT_EQ(PrefsSet.pages[PrefsPageSampling][0].maximum, 500);
    EXPECT_EQ(PrefsSet.pages[PrefsPageSampling][1].maximum, 500);
    PrefsApplyPages(false);
    PrefsFreePages();
}

TEST_F(Preferences, ThePagesRoundTripTheWorkingCopy) {
    PrefsWorkCopy = PrefsGlobal();
    PrefsWorkCopy.doc.traceFading = -5; // off, keeping speed 5
    // An OK therefore replaces a quality outside the list even if the user never opens the page.
    PrefsWorkCopy.exportQuality = 7;    // not in the list: shown as the first, stored as 1
    const PrefsRecord before = PrefsWorkCopy;
    PrefsFillPages(1);
    // The slider position is not the speed itself: speed 5 is shown as 11 and must come back as 5.
    EXPECT_EQ(PrefsSet.pages[PrefsPageColor][1].value.integer, 11);
    EXPECT_EQ(PrefsSet.pages[PrefsPageExport][1].value.integer, 0);
    PrefsApplyPages(true);
    EXPECT_EQ(PrefsWorkCopy.doc.traceFading, -5);
    EXPECT_EQ(PrefsWorkCopy.exportQuality, 1);
    PrefsWorkCopy.exportQuality = before.exportQuality;
    // The comparison covers the document part alone. The export quality lies outside it and is
    // checked by itself above.
    EXPECT_EQ(std::memcmp(&PrefsWorkCopy.doc, &before.doc, sizeof before.doc), 0);
    PrefsFreePages();
    // Fading turned on takes the speed the slider shows.
    PrefsFillPages(0);
    // The switch and the speed share one signed number, so turning fading on changes -5 to 5.
    PrefsSet.pages[PrefsPageColor][0].value.integer = 1;
    PrefsApplyPages(true);
    EXPECT_EQ(PrefsWorkCopy.doc.traceFading, 5);
    PrefsFreePages();
    // Reset All fills every page with the defaults and applies to both.
    PrefsWorkCopy.doc.labelPoints = 1;
    PrefsFillPages(1);
    PrefsResetAll(&PrefsSet);
    EXPECT_EQ(PrefsApplyTo, PrefsToBoth);
    EXPECT_EQ(PrefsSet.pages[PrefsPageText][1].value.integer, 0);
    EXPECT_NE(PrefsSet.pages[PrefsPageSystem][5].value.pointer, nullptr);
    PrefsApplyPages(false);
    PrefsFreePages();
}

TEST_F(Preferences, TheMenuItemOffersTheAdvancedVariantWithShift) {
    // The starting values differ from the ones expected, so an enabler that left a checked output
    // unwritten would fail.
    uint16_t name = 0, variant = 9, handler = 0;
    int32_t parameter = -1;
    DocumentRecord* doc = nullptr;
    ASSERT_EQ(DocCreate(&doc, nullptr), 0);
    SketchRecord* page = nullptr;
    ASSERT_EQ(DocAddPage(doc, &page, 1, nullptr), 0);
    {
        // The enabler looks at the current sketch, and the item needs one that belongs to a
        // document. The scope closes before DocFree, which would otherwise take the current sketch
        // away.
        SketchCurrentScope scope(page);
        EXPECT_EQ(EnablerPreferences(0, 0, &name, &variant, &handler, &parameter), 1);
        EXPECT_EQ(name, 126);
        EXPECT_EQ(parameter, 0);
        EXPECT_EQ(handler, 35);
        CmdSetShiftState(1);
        EnablerPreferences(0, 0, &name, &variant, &handler, &parameter);
        EXPECT_EQ(name, 127);
        EXPECT_EQ(parameter, 1);
        CmdSetShiftState(0);
    }
    // The fixture's sketch belongs to no document.
    EXPECT_EQ(EnablerPreferences(0, 0, &name, &variant, &handler, &parameter), 0);
    DocFree(doc);
}

} // namespace
