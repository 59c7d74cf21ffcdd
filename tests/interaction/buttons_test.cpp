// Action buttons: their stored record, pressing them, run counts, presentations on the sketch
// clock, move buttons, toggling captions, and the per-target motion settings.
#include "engine/core/byte_order.h"
#include "engine/core/labels.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/units.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/link_address.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "motion_fixture.h"
#include "tests/core/document_fixture.h"

#include <cstring>
#include <string>

namespace {

using motiontest::Now;
using namespace doctest;

// Shared helpers for the tests that make and press buttons. The point makers, the frame step and
// the sketch itself are inherited; time moves when a test adds milliseconds to Now().
class ButtonTest : public motiontest::MotionTest {
protected:
    // A new document of two empty pages, for the links between pages.
    static void TwoPageDocument(DocumentRecord** d, SketchRecord** first, SketchRecord** second) {
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well. The caller owns the document and ends it with
        // DocFree.
        ASSERT_EQ(DocCreate(d, nullptr), 0);
        ASSERT_EQ(DocAddPage(*d, first, DocArrayPages, nullptr), 0);
        ASSERT_EQ(DocAddPage(*d, second, DocArrayPages, nullptr), 0);
    }
    // The order of the parents matters to several actions: a move button reads them in pairs, a
    // presentation runs them in turn. A null result is reported with EXPECT, since ASSERT cannot
    // be used in a function that returns a value.
    ObjectRecord* Button(int action, std::initializer_list<ObjectRecord*> parents,
                         const MotionSpec* specs = nullptr) {
        std::vector<ObjectRecord*> v(parents);
        ObjectRecord* b = ButtonCreate(action, v.data(), int(v.size()), specs, 0, 0);
        EXPECT_NE(b, nullptr);
        return b;
    }
    // Builds the string from the returned length and does not look for a terminator. A button
    // without text gives an empty string.
    static std::string Caption(ObjectRecord* b) {
        int n = 0;
        const char* text = LabelGetText(b, LabelLevelFromParents, &n);
        return text ? std::string(text, size_t(n)) : std::string();
    }
    // Keeps the order of the sketch's list, so that the same index can be compared between a
    // sketch and its saved copy.
    static std::vector<ObjectRecord*> ObjectsOf(SketchRecord* s) {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = s->firstObject; o; o = o->next)
            v.push_back(o);
        return v;
    }
};

// ---- the stored record ----------------------------------------------------------------------

TEST(ButtonRecord, BytesOfAUrlButtonParseByTheirOwnLayout) {
    ButtonInitData d{};
    d.action = ButtonActionLinkUrl;
    // The two bytes differ, so a swapped byte order would show as 0x0201.
    d.setting = 0x0102;
    d.secondSetting = -5;
    d.reserved = 7;
    d.x = 40;
    d.y = -3;
    char url[] = "example.org/a b";
    d.url = url;
    const uint32_t n = ButtonRecordSize(d.action, d.url);
    // Eight marker bytes follow the record; the first of them is checked below to show that the
    // writer stopped at n.
    std::vector<uint8_t> bytes(n + 8, 0xEE);
    ButtonRecordWrite(d, bytes.data());
    // An independent reading: block header, six words, a counted string padded to 4 bytes.
    const uint8_t* b = bytes.data();
    EXPECT_EQ(LeGetU32(b), 2310u);
    // The total at offset 4 counts the whole record, header included, while the 12 at offset 8
    // counts only the six two-byte words after the header.
    EXPECT_EQ(LeGetU32(b + 4), n);
    EXPECT_EQ(LeGetU32(b + 8), 12u);
    // The words are action, setting, secondSetting, reserved, x and y. Negative values are stored
    // in two's complement, so -5 is 0xFFFB and -3 is 0xFFFD.
    const uint16_t words[6] = {6, 0x0102, 0xFFFB, 7, 40, 0xFFFD};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(LeGetU16(b + 12 + 2 * i), words[i]) << "word " << i;
    const size_t length = std::strlen(url);
    // The string begins at 24, after 12 bytes of header and 12 of words: a two-byte length, then
    // the text and a NUL that the length does not count.
    EXPECT_EQ(LeGetU16(b + 24), length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 26), length), url);
    EXPECT_EQ(b[26 + length], 0);
    EXPECT_EQ(n % 4, 0u);
    // Length word, text and NUL are rounded up to an even size, then to a multiple of four. Here
    // the 15 characters take 2 + 15 + 1 = 18 bytes, padded to 20, so n is 44.
    EXPECT_EQ(n, 24 + ((length + 3 + 1) / 2 * 2 + 3) / 4 * 4);
    EXPECT_EQ(bytes[n], 0xEE) << "nothing written past the record";

    ButtonInitData back{};
    ASSERT_EQ(ButtonRecordRead(b, n, 4, &back), 0);
    EXPECT_EQ(back.action, d.action);
    EXPECT_EQ(back.setting, d.setting);
    EXPECT_EQ(back.secondSetting, d.secondSetting);
    EXPECT_EQ(back.reserved, 7);
    EXPECT_EQ(back.x, 40);
    EXPECT_EQ(back.y, -3);
    ASSERT_NE(back.url, nullptr);
    EXPECT_STREQ(back.url, url);
    // The reader allocates the URL and the caller must release it with MemFree.
    MemFree(back.url);
}

// Each case changes one thing in a copy of a good record and names the status expected. The
// offsets are those of the layout above: 0 the tag, 4 the total, 8 the size of the words, 12 the
// action and 24 the URL length.
TEST(ButtonRecord, DamagedAndLongerRecords) {
    ButtonInitData d{};
    d.action = ButtonActionLinkUrl;
    char url[] = "http://x.org";
    d.url = url;
    const uint32_t n = ButtonRecordSize(d.action, d.url);
    std::vector<uint8_t> good(n);
    ButtonRecordWrite(d, good.data());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        int status;
    };
    const Case cases[] = {
        {"as written", [](std::vector<uint8_t>&) {}, 0},
        {"header words cut short", [](std::vector<uint8_t>& b) { PutU32(b, 8, 10); }, 35},
        {"more than its URL",
         [](std::vector<uint8_t>& b) {
             // The total is raised together with the bytes, from 40 to 48, so the only thing wrong
             // is the surplus after the URL. That gives status 4 and not the 35 of a record whose
             // sizes do not fit.
             b.resize(b.size() + 8, 0);
             PutU32(b, 4, uint32_t(b.size()));
         },
         4},
        {"a URL longer than the block", [](std::vector<uint8_t>& b) { PutU16(b, 24, 500); }, 35},
        {"an unknown action", [](std::vector<uint8_t>& b) { PutU16(b, 12, 8); }, 9},
        {"a total beyond the bytes", [](std::vector<uint8_t>& b) { PutU32(b, 4, 4000); }, 35},
        {"another tag", [](std::vector<uint8_t>& b) { PutU32(b, 0, 2309); }, 35},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        // Zeroed for each case, so a read that sets no URL leaves null here and not the pointer
        // released in the case before.
        ButtonInitData back{};
        const int st = ButtonRecordRead(bytes.data(), uint32_t(bytes.size()), 4, &back);
        EXPECT_EQ(st, c.status) << c.what;
        MemFree(back.url);
    }
}

// Writes a sketch with three kinds of button to memory, reads it into a second sketch and compares
// the two object by object in list order.
TEST_F(ButtonTest, ButtonsSaveAndReadBack) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(200, 120);
    ObjectRecord* hide = Button(ButtonActionHide, {p});
    MotionSpec spec[2];
    MotionSpecInit(&spec[0]);
    MotionSpecInit(&spec[1]);
    // The second target gets its own speed and flag, so that the comparison at the end would
    // notice the two settings being swapped or merged.
    spec[1].speed = UnitsPackedRealEncode(5.0);
    spec[1].flags = MotionSpecCustom;
    ObjectRecord* animate = Button(ButtonActionAnimate, {p, q}, spec);
    ObjectRecord* link = Button(ButtonActionLinkPage, {}); // one page: a URL button
    ASSERT_EQ(ButtonDataOf(link)->action, ButtonActionLinkUrl);
    // The text takes 18 characters and a NUL, 19 of the 20 bytes.
    ButtonDataOf(link)->url = static_cast<char*>(MemAlloc(20, MemZero));
    std::strcpy(ButtonDataOf(link)->url, "figdoc://notes.htm");
    ObjRelayoutText(link, 0);
    int st = 0;
    const Bytes bytes = WriteMemory(
        [&](StreamHandle h) { return DocWriteSketchEx(h, sketch, false, false, nullptr); }, &st);
    ASSERT_EQ(st, 0);
    SketchRecord* read = nullptr;
    int enc = 0;
    StreamVersionInfo v = kSketchPageVersion;
    ASSERT_EQ(ReadMemory(bytes,
                         [&](StreamHandle h) {
                             return DocReadSketch(h, &read, nullptr, nullptr, 0, &v, nullptr, &enc);
                         }),
              0);
    ASSERT_NE(read, nullptr);
    {
        // The sketch just read is current while its buttons and captions are looked at. The inner
        // block ends this scope before SketchDestroy removes that sketch.
        SketchCurrentScope scope(read);
        const std::vector<ObjectRecord*> was = ObjectsOf(sketch), now = ObjectsOf(read);
        ASSERT_EQ(now.size(), was.size());
        for (size_t i = 0; i < was.size(); ++i) {
            if (was[i]->kind != KindButton) continue;
            ASSERT_EQ(now[i]->kind, KindButton);
            const ActionButton *a = ButtonDataOf(was[i]), *b = ButtonDataOf(now[i]);
            EXPECT_EQ(b->action, a->action);
            EXPECT_EQ(b->setting, a->setting);
            EXPECT_EQ(b->secondSetting, a->secondSetting);
            EXPECT_EQ(now[i]->bounds.left, was[i]->bounds.left);
            EXPECT_EQ(now[i]->bounds.top, was[i]->bounds.top);
            // The run state is compared with fixed values and not with the saved button: a button
            // that was just read is idle, with no runs counted and no place in a queue.
            EXPECT_EQ(b->runCount, 0);
            EXPECT_EQ(b->queued, -1);
            if (a->url) {
                EXPECT_STREQ(b->url, a->url);
            }
        }
        int n = 0;
        // Objects stand in the order they were made: p, q, hide, animate. The check guards the
        // fixed indices 3 and 2 used below.
        ASSERT_EQ(was[3], animate);
        const MotionSpec* specs = MotionSpecsOf(now[3], &n);
        ASSERT_EQ(n, 2);
        // Compares the raw bytes, so the packed numbers must survive exactly and not merely decode
        // to nearly the same value.
        EXPECT_EQ(std::memcmp(specs, spec, sizeof spec), 0);
        EXPECT_EQ(Caption(now[2]), Caption(hide));
    }
    SketchDestroy(read);
}

// ---- pressing --------------------------------------------------------------------------------

TEST_F(ButtonTest, PressingAnAnimateButtonTwiceStartsAndStops) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* b = Button(ButtonActionAnimate, {p});
    EXPECT_EQ(ButtonRunCountOf(b), 0);
    EXPECT_EQ(ButtonRun(b), 0);
    EXPECT_EQ(ButtonRunCountOf(b), 1) << "running while its motion runs";
    EXPECT_TRUE(ButtonIsRunning(b));
    Frame();
    // The same call stops the button when it is already running, and it returns 0 for that too.
    EXPECT_EQ(ButtonRun(b), 0);
    EXPECT_EQ(ButtonRunCountOf(b), 0);
    EXPECT_EQ(MotionRunningCount(), 0);
    // The stop must clear three separate things: the button's own count, the list of running
    // motions and the motions held for this button.
    EXPECT_EQ(MotionButtonHolds(b), 0);
}

TEST_F(ButtonTest, ASequentialPresentationPausesTwoSecondsBetweenButtons) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(200, 100);
    ObjectRecord* hideP = Button(ButtonActionHide, {p});
    ObjectRecord* hideQ = Button(ButtonActionHide, {q});
    // Without fading: the blink waits on the wall clock, not on the sketch clock.
    ButtonDataOf(hideP)->setting = ButtonHideToggle;
    ButtonDataOf(hideQ)->setting = ButtonHideToggle;
    // The parents of a presentation are the buttons it runs, here hideP first and hideQ after the
    // pause.
    ObjectRecord* show = Button(ButtonActionPresent, {hideP, hideQ});
    ActionButton* d = ButtonDataOf(show);
    d->setting = ButtonPresentSequential;
    // The pause is in tenths of a second: 20 means 2000 milliseconds, which the steps of 1999 and
    // 1 below meet exactly.
    d->secondSetting = 20;
    EXPECT_EQ(ButtonRun(show), 0);
    // The first button runs within the press itself; only the second waits for ButtonsRunDue to
    // find its time reached.
    EXPECT_NE(p->hidden, ObjShown);
    EXPECT_EQ(q->hidden, ObjShown);
    EXPECT_TRUE(ButtonIsRunning(show));
    Now() += 1999;
    ButtonsRunDue();
    EXPECT_EQ(q->hidden, ObjShown) << "not before two seconds";
    Now() += 1;
    ButtonsRunDue();
    EXPECT_NE(q->hidden, ObjShown);
    EXPECT_FALSE(ButtonIsRunning(show));
    // Once the last button has run, the sketch must hold no queue entry that could come due later.
    EXPECT_EQ(sketch->buttonQueue, nullptr);
}

TEST_F(ButtonTest, MoveButtons) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* far = Free(10, 10);
    // Parents come in pairs, the point to move and then its destination.
    ObjectRecord* move = Button(ButtonActionMove, {p, far});
    // Both points stand at 10, 10, so there is no way to go. The press returns an alert and the
    // button must not count as running.
    EXPECT_EQ(ButtonRun(move), AlertMoveNothing) << "already at its destination";
    EXPECT_FALSE(ButtonIsRunning(move));
    // Moving the destination gives p a distance to cover, so the next button, which includes the
    // same pair, has something to do.
    PointSetPosition(far, 70, 90, 1, nullptr, 0);
    ObjectRecord* q = Free(0, 0);
    ObjectRecord* near = Free(0, 10);
    ObjectRecord* both = Button(ButtonActionMove, {p, far, q, near});
    EXPECT_EQ(ButtonRun(both), 0);
    EXPECT_TRUE(ButtonIsRunning(both));
    // The limit of 200 frames turns a motion that never ends into a failed check below instead of
    // an endless loop.
    for (int i = 0; i < 200 && ButtonIsRunning(both); ++i)
        Frame();
    EXPECT_FALSE(ButtonIsRunning(both));
    EXPECT_NEAR(PointPosition(p).x, 70, 1e-9);
    EXPECT_NEAR(PointPosition(p).y, 90, 1e-9);
    // Only y is checked for q: it goes from 0, 0 to 0, 10, so its x does not change.
    EXPECT_NEAR(PointPosition(q).y, 10, 1e-9);
}

TEST_F(ButtonTest, ToggleButtonsFollowTheirTargets) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* b = Button(ButtonActionHide, {p});
    ASSERT_TRUE(ButtonDataOf(b)->setting & ButtonHideToggle);
    const std::string hide = Caption(b);
    EXPECT_EQ(hide.rfind("Hide ", 0), 0u) << hide;
    // The point is hidden without pressing the button, yet the button must turn into a show
    // button, in both action and caption.
    ObjSetHidden(p, ObjHiddenByUser, 0); // hidden by another command
    EXPECT_EQ(ButtonDataOf(b)->action, ButtonActionShow);
    EXPECT_EQ(Caption(b).rfind("Show ", 0), 0u) << Caption(b);
    // The caption is set while p is hidden, so the button is a show button at that moment. Showing
    // p makes it a hide button whose text already begins with the right word and stays as it is;
    // from then on only the first word changes.
    LabelSet(b, "hide the answer", 0);
    ObjSetHidden(p, ObjShown, 0);
    EXPECT_EQ(Caption(b), "hide the answer");
    ObjSetHidden(p, ObjHiddenByUser, 0);
    EXPECT_EQ(Caption(b), "show the answer");
    ObjSetHidden(p, ObjShown, 0);
    EXPECT_EQ(Caption(b), "hide the answer");

    // With show set to 1 a leading "hide" becomes "show", with 0 the reverse. The new word takes
    // the case of the old, and it need not end at a space: "hideaway" becomes "showaway".
    struct Swap {
        const char* caption;
        int show;
        const char* out; // null: no pair begins it
    } swaps[] = {{"HIDE IT", 1, "SHOW IT"},
                 {"Show all", 0, "Hide all"},
                 {"hideaway", 1, "showaway"},
                 {"Reveal", 1, nullptr}};
    for (const Swap& s : swaps) {
        char out[64];
        // The function must return false for a caption that begins with neither word; out is not
        // looked at then.
        EXPECT_EQ(ButtonSwapCaptionWord(s.caption, s.show, out, sizeof out), s.out != nullptr)
            << s.caption;
        if (s.out) {
            EXPECT_STREQ(out, s.out);
        }
    }
}

TEST_F(ButtonTest, ALinkInAPresentationAndAUrlWithout) {
    // Made without parents and never given an address, so the press has nothing to open and
    // returns an alert.
    ObjectRecord* url = Button(ButtonActionLinkUrl, {});
    EXPECT_EQ(ButtonRun(url), AlertUrlFailed);
    ObjectRecord* present = Button(ButtonActionPresent, {url});
    // A presentation that holds a URL button is refused with an alert of its own, not with the one
    // the URL button gave above.
    EXPECT_EQ(ButtonRun(present), AlertPresentUrl);
}

// ---- motion settings ----------------------------------------------------------------------

class MotionSpecTest : public ButtonTest {
protected:
    // The Animate page's buffer for a button, loaded on its first target.
    std::vector<PropertyItem> Page(ObjectRecord* b) {
        // The items are cleared to zero bytes before use, so that fields not set below start as 0.
        std::vector<PropertyItem> items(14);
        std::memset(items.data(), 0, sizeof(PropertyItem) * 14);
        int count = 0;
        ObjParents(b, &count);
        int bytes = 0;
        ObjParamBytes(b, &bytes);
        // Rounds the byte size up to whole list slots, since the list is counted in slots. With
        // slots of 8 bytes, 20 bytes would need 3.
        const int slots = int((bytes + kPtrSlot - 1) / kPtrSlot);
        // The page works on a copy of the button's settings, so edits in a test show through
        // Spec(items) and do not touch the button.
        PtrList copy = 0;
        EXPECT_TRUE(PtrListNew(slots, slots, &copy));
        std::memcpy(PtrListItems(copy), PtrListItems(b->params), size_t(slots) * kPtrSlot);
        // The lists travel as integers in the items: item 0 holds the copied settings and item 2
        // the button's parents. Item 4 is the chosen target, counted from 1 up to the number of
        // parents.
        items[0].value.integer = int32_t(copy);
        items[2].value.integer = int32_t(b->parents);
        items[4].value.integer = 1;
        items[4].maximum = count;
        MotionSpecSync(items.data());
        return items;
    }
    // Counts targets from 0, while Describe counts from 1, so Spec(items, 1) and Describe(items,
    // 2) mean the same target. The reference is good only until Free(items).
    static MotionSpec& Spec(std::vector<PropertyItem>& items, int i = 0) {
        return reinterpret_cast<MotionSpec*>(PtrListItems(PtrList(items[0].value.integer)))[i];
    }
    using ButtonTest::Free;
    // Releases the list copied by Page, which each test must do before it loads another page into
    // the same variable. The using line above keeps the inherited Free for points visible beside
    // this one.
    static void Free(std::vector<PropertyItem>& items) {
        PtrList l = PtrList(items[0].value.integer);
        PtrListFree(&l);
    }
    std::string Describe(std::vector<PropertyItem>& items, int i = 1) {
        char text[200];
        MotionSpecDescribe(items.data(), i, text, sizeof text);
        return text;
    }
    // The update after creation comes before the parameter is handed to a button or read.
    ObjectRecord* Parameter(double value) {
        ObjectRecord* p = ParamCreateWithValue(0, TypeParameter, value);
        EXPECT_NE(p, nullptr);
        if (p) ObjUpdate(p, nullptr, 1);
        return p;
    }
};

TEST_F(MotionSpecTest, TheFourCasesOfThePage) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* seg = Make(ProdSegment, {a, b});
    ObjectRecord* on = OnPath(seg, 0.5);
    ObjectRecord* button = Button(ButtonActionAnimate, {on});
    std::vector<PropertyItem> items = Page(button);
    // A custom speed of 2.5 shown is stored as 7.5.
    items[6].value.integer = 3;
    // Two syncs are needed: the first takes the choice of a custom speed, the second takes the
    // number typed into the field that choice brings up. Shown speeds are a third of the stored
    // ones, so 2.5 is kept as 7.5.
    MotionSpecSync(items.data()); // the custom field shows once chosen
    items[7].value.real = 2.5;
    MotionSpecSync(items.data());
    EXPECT_DOUBLE_EQ(UnitsPackedRealDecode(Spec(items).speed), 7.5);
    EXPECT_TRUE(Spec(items).flags & MotionSpecCustom);
    Free(items);

    // Equal domain ends store high = low + 1.
    ObjectRecord* param = Parameter(3);
    ObjectRecord* pb = Button(ButtonActionAnimate, {param});
    items = Page(pb);
    // Both ends are set to 4, an empty range; the sync keeps the low end and moves the high end to
    // 5.
    items[12].value.real = 4;
    items[13].value.real = 4;
    MotionSpecSync(items.data());
    EXPECT_DOUBLE_EQ(UnitsPackedRealDecode(Spec(items).low), 4);
    EXPECT_DOUBLE_EQ(UnitsPackedRealDecode(Spec(items).high), 5);
    Free(items);

    // The older form keeps the nearest preset, the lower of two equally near.
    MotionSpec s;
    MotionSpecInit(&s);
    s.speed = UnitsPackedRealEncode(2.0);
    // The mask leaves out the top four bits of the word, so only the lower 28 must be zero.
    EXPECT_EQ(MotionSpecToOldWord(&s) & 0x0FFFFFFF, 0u);

    // A parameter animated in degrees shows in radians after the angle unit changes.
    sketch->angleUnit = UnitDegrees;
    ObjectRecord* angle = ParamCreateWithValue(0, TypeAngleParameter, 30);
    ASSERT_NE(angle, nullptr);
    ObjUpdate(angle, nullptr, 1);
    ObjectRecord* ab = Button(ButtonActionAnimate, {angle});
    items = Page(ab);
    // Taken from the page while the sketch is in degrees, then compared with a page built anew
    // after the change. An end shown as 180 would have to come back as about 3.14159.
    const double degrees = items[13].value.real;
    Free(items);
    sketch->angleUnit = UnitRadians;
    items = Page(ab);
    EXPECT_NEAR(items[13].value.real, degrees * kUnitsRadiansPerDegree, 1e-9);
    Free(items);
}

TEST_F(MotionSpecTest, DescriptionsInWords) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* seg = Make(ProdSegment, {a, b});
    ObjectRecord* on = OnPath(seg, 0.5);
    ObjectRecord* mid = Make(ProdMidpoint, {seg});
    ObjectRecord* param = Parameter(3);
    // One target for each wording: a free point, a point on a path, a midpoint that moves only
    // through its parents, and a parameter.
    ObjectRecord* button = Button(ButtonActionAnimate, {a, on, mid, param});
    std::vector<PropertyItem> items = Page(button);
    const std::string free = Describe(items, 1), path = Describe(items, 2),
                      other = Describe(items, 3), value = Describe(items, 4);
    EXPECT_NE(free.find(" randomly on the plane at medium speed."), std::string::npos) << free;
    EXPECT_NE(path.find(" along "), std::string::npos) << path;
    EXPECT_NE(path.find("at medium speed."), std::string::npos) << path;
    EXPECT_NE(other.find(" by animating its parents."), std::string::npos) << other;
    EXPECT_NE(value.find(" increasing continuously from "), std::string::npos) << value;
    // Once only, fast and backward on the path.
    Spec(items, 1).flags = MotionSpecOnce | (1u << MotionSpecModeShift);
    Spec(items, 1).speed = UnitsPackedRealEncode(5.0);
    EXPECT_NE(Describe(items, 2).find(" backward along "), std::string::npos) << Describe(items, 2);
    EXPECT_NE(Describe(items, 2).find("at fast speed (once only)."), std::string::npos);
    // A custom speed is told by its number.
    Spec(items, 0).flags = MotionSpecCustom;
    // The text gives the shown speed, a third of the stored one: 7.5 / 3 = 2.5.
    Spec(items, 0).speed = UnitsPackedRealEncode(7.5);
    EXPECT_NE(Describe(items, 1).find("at speed 2.5."), std::string::npos) << Describe(items, 1);
    Free(items);
}

TEST_F(MotionSpecTest, AnAnimateButtonAppliesItsSettingsToAParameter) {
    ObjectRecord* param = Parameter(0);
    MotionSpec s;
    MotionSpecInit(&s);
    // A range of 0 to 10 with steps of 1 every second leaves room above the start for the single
    // step measured below.
    s.low = UnitsPackedRealEncode(0);
    s.high = UnitsPackedRealEncode(10);
    s.speed = UnitsPackedRealEncode(1);
    s.seconds = UnitsPackedRealEncode(1);
    s.flags = MotionSpecDiscrete; // one unit a second, increasing
    ObjectRecord* b = Button(ButtonActionAnimate, {param}, &s);
    ASSERT_EQ(ButtonRun(b), 0) << "a parameter animates";
    Frame();
    // The starting value is taken after the first frame, so the check measures only what the next
    // second adds.
    const double first = ParamGetValue(param);
    Now() += 1000;
    Frame();
    EXPECT_NEAR(ParamGetValue(param) - first, 1.0, 1e-9);
    EXPECT_EQ(ButtonRun(b), 0);
    EXPECT_FALSE(ButtonIsRunning(b));
}

// ---- link addresses ----------------------------------------------------------------------------

TEST(LinkAddress, SchemesAndClasses) {
    // Expected class and remaining text for each address. Schemes match in any case, and the
    // document class needs both slashes: "figdoc:/" counts as another scheme. A space before the
    // colon means there is no scheme, and the whole text is kept.
    struct Case {
        const char* text;
        int cls;
        const char* rest;
    } cases[] = {
        {"www.example.org/a", LinkNoScheme, "www.example.org/a"},
        {"http://example.org", LinkOtherScheme, "example.org"},
        {"mailto:a@b.org", LinkOtherScheme, "a@b.org"},
        {"FIGDOC://Notes.htm", LinkDocument, "Notes.htm"},
        {"figdoc:/Notes.htm", LinkOtherScheme, "Notes.htm"},
        {"figapp://x/y.htm", LinkProgram, "x/y.htm"},
        {"help://hHome.htm", LinkHelp, "hHome.htm"},
        {"a b:c", LinkNoScheme, "a b:c"},
        {"", LinkNoScheme, ""},
    };
    for (const Case& c : cases) {
        const char* rest = nullptr;
        EXPECT_EQ(LinkClassify(c.text, &rest), c.cls) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    int st = 0;
    // The first argument is the document's folder, null here. An address inside that folder cannot
    // be built, so the result is null and the status tells why.
    char* u = LinkBuildUrl(nullptr, "/opt/k/", "FigDoc://x.htm", &st);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(st, AlertDocUrlUnsaved);
    u = LinkBuildUrl(nullptr, "/opt/k/", "figapp://x.htm", &st);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u, "file:////opt/k/x.htm");
    MemFree(u);
    u = LinkBuildUrl(nullptr, "/opt/k/", "example.org", &st);
    EXPECT_STREQ(u, "http://example.org");
    MemFree(u);
    for (const char* yes :
         {"http://a", "HTTPS://a", "mailto:x@y", "help://a", "figdoc://a", "a.org"})
        EXPECT_TRUE(LinkOpensWithoutAsking(yes)) << yes;
    // "mailtox:" shows that the whole scheme is compared, not just its beginning.
    for (const char* no : {"file:///etc/passwd", "smb://host/x", "javascript:x", "mailtox:y"})
        EXPECT_FALSE(LinkOpensWithoutAsking(no)) << no;
}

// The Properties pages of buttons on real buttons.
class ButtonPagesTest : public ButtonTest {
protected:
    // Takes a page through its life in order: the template sets up the items, the fill copies the
    // button into them, the edit changes them and the apply writes them back. Nothing reaches the
    // button before the apply.
    template <typename Edit> void Run(ObjectRecord* b, int page, Edit edit) {
        std::vector<PropertyItem> items(size_t(PropsPageBufferUnits(page)));
        PropsPageTable[page].templ(items.data());
        PropsPageTable[page].exchange(PropsFill, b, items.data());
        edit(items.data());
        PropsPageTable[page].exchange(PropsApply, b, items.data());
    }
};

TEST_F(ButtonPagesTest, HideShowAndAnimatePagesChangeTheButton) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* hide = Button(ButtonActionHide, {p});
    EXPECT_EQ(PropsPageForButtonAction(hide), PropsPageHideShow);
    Run(hide, PropsPageHideShow, [](PropertyItem* it) {
        EXPECT_EQ(it[0].value.integer, 2) << "made as a toggle";
        it[0].value.integer = 0; // a show button
        it[2].value.integer = 0; // without fading
    });
    EXPECT_EQ(ButtonDataOf(hide)->action, ButtonActionShow);
    // Tests for equality, so the toggle bit must be gone as well as the fading, leaving only the
    // select bit.
    EXPECT_EQ(ButtonDataOf(hide)->setting, ButtonHideSelect);
    EXPECT_EQ(Caption(hide).rfind("Show ", 0), 0u) << Caption(hide);

    ObjectRecord* animate = Button(ButtonActionAnimate, {p});
    Run(animate, PropsPageAnimation, [](PropertyItem* it) {
        EXPECT_EQ(it[6].value.integer, 1) << "medium";
        it[6].value.integer = 2;
        // Carries the chosen preset into the button's settings in the page, which is what the
        // apply then writes; preset 2 is stored as speed 5.0.
        MotionSpecSync(it);
    });
    int n = 0;
    const MotionSpec* specs = MotionSpecsOf(animate, &n);
    ASSERT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(UnitsPackedRealDecode(specs[0].speed), 5.0) << "fast";

    ObjectRecord* move = Button(ButtonActionMove, {p, Free(50, 50)});
    Run(move, PropsPageMove, [](PropertyItem* it) {
        EXPECT_EQ(it[0].value.integer, 1);
        it[0].value.integer = 3;
        it[1].value.integer = 1;
    });
    EXPECT_EQ(ButtonDataOf(move)->setting, 3) << "instant";
    EXPECT_EQ(ButtonDataOf(move)->secondSetting, 1) << "toward the initial destination";
}

TEST_F(ButtonTest, ALinkGoesToItsPageAndRunsTheButtonItNames) {
    DocumentRecord* d = nullptr;
    SketchRecord* first = nullptr;
    SketchRecord* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(TwoPageDocument(&d, &first, &second));
    ObjectRecord* target = nullptr;
    ObjectRecord* p = nullptr;
    {
        // Objects are made in the current sketch, so the second page must be current while its
        // point and button are created.
        SketchCurrentScope scope(second);
        int16_t code = 0;
        p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(p, 5, 5, 1, nullptr, 0);
        target = Button(ButtonActionHide, {p});
        ButtonDataOf(target)->setting = ButtonHideToggle; // no fading: it waits on the wall clock
        // This number is how a link finds the button to run after changing pages; the link below
        // carries the same 3 in its secondSetting.
        ButtonDataOf(target)->reserved = 3;
    }
    ObjectRecord* link = nullptr;
    {
        SketchCurrentScope scope(first);
        // The document must stand on the first page before the press, or arriving on the second
        // would prove nothing.
        EXPECT_EQ(DocSwitchPage(d, 0), 0);
        link = Button(ButtonActionLinkPage, {});
        // With a single page the same call gives a URL button, as the save test above relies on.
        ASSERT_EQ(ButtonDataOf(link)->action, ButtonActionLinkPage) << "two pages: a page link";
        EXPECT_EQ(ButtonDataOf(link)->pageId, second->pageId) << "the other page";
        ButtonDataOf(link)->secondSetting = 3;
        EXPECT_EQ(ButtonRun(link), 0);
        EXPECT_EQ(d->currentPage, second);
        EXPECT_NE(p->hidden, ObjShown) << "the named button ran there";
        // No page has this id, so the press must return the alert instead of changing pages.
        ButtonDataOf(link)->pageId = 999;
        EXPECT_EQ(ButtonRun(link), AlertLinkPageMissing);
    }
    DocFree(d);
}

TEST_F(ButtonTest, SimultaneousPresentationsStopByTheirRule) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(200, 100);
    ObjectRecord* a = Button(ButtonActionAnimate, {p});
    ObjectRecord* b = Button(ButtonActionAnimate, {q});
    ObjectRecord* show = Button(ButtonActionPresent, {a, b});
    ASSERT_FALSE(ButtonDataOf(show)->setting & ButtonPresentSequential);
    // Elapsed time: both run until the time is up.
    ButtonDataOf(show)->setting = ButtonPresentElapsed;
    // Again in tenths of a second: 10 is 1000 milliseconds, so both animations still run at 999
    // and must be stopped one millisecond later.
    ButtonDataOf(show)->secondSetting = 10;
    EXPECT_EQ(ButtonRun(show), 0);
    EXPECT_TRUE(ButtonIsRunning(a));
    EXPECT_TRUE(ButtonIsRunning(b));
    EXPECT_TRUE(ButtonIsRunning(show));
    Now() += 999;
    ButtonsRunDue();
    EXPECT_TRUE(ButtonIsRunning(a));
    Now() += 1;
    ButtonsRunDue();
    EXPECT_FALSE(ButtonIsRunning(a));
    EXPECT_FALSE(ButtonIsRunning(b));
    EXPECT_FALSE(ButtonIsRunning(show));
    EXPECT_EQ(MotionRunningCount(), 0);

    // The first action that stops stops the others.
    ButtonDataOf(show)->setting = ButtonPresentFirstStops;
    EXPECT_EQ(ButtonRun(show), 0);
    EXPECT_TRUE(ButtonIsRunning(show));
    // Animate button a is already running, so this press stops it, and under this rule its end
    // takes b and the presentation with it.
    EXPECT_EQ(ButtonRun(a), 0); // a stops
    EXPECT_FALSE(ButtonIsRunning(b));
    EXPECT_FALSE(ButtonIsRunning(show));
    EXPECT_EQ(MotionRunningCount(), 0);

    // The last action stops: pressing the presentation again stops it all.
    ButtonDataOf(show)->setting = 0;
    EXPECT_EQ(ButtonRun(show), 0);
    // With setting 0 the end of one button is not enough: the presentation goes on while b runs.
    EXPECT_EQ(ButtonRun(a), 0);
    EXPECT_TRUE(ButtonIsRunning(show)) << "b still runs";
    EXPECT_EQ(ButtonRun(show), 0);
    EXPECT_FALSE(ButtonIsRunning(b));
    EXPECT_FALSE(ButtonIsRunning(show));
}

TEST_F(ButtonTest, DeletingRunningButtonsLeavesNothingBehind) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* a = Button(ButtonActionAnimate, {p});
    ObjectRecord* hide = Button(ButtonActionHide, {p});
    ButtonDataOf(hide)->setting = ButtonHideToggle;
    ObjectRecord* show = Button(ButtonActionPresent, {a, hide});
    ButtonDataOf(show)->setting = ButtonPresentSequential;
    // A pause of half a second. The loop below passes 5 times 600 milliseconds, so anything left
    // in the queue would come due within it.
    ButtonDataOf(show)->secondSetting = 5;
    EXPECT_EQ(ButtonRun(show), 0);
    EXPECT_TRUE(ButtonIsRunning(a));
    // Deletes the presentation and the animation it is running, but not hide, which must survive
    // without a run being counted for it.
    Select({show, a});
    CmdDeleteSelection();
    for (int i = 0; i < 5; ++i) {
        Now() += 600;
        Frame();
        ButtonsRunDue();
    }
    EXPECT_EQ(sketch->buttonQueue, nullptr);
    EXPECT_EQ(ButtonRunCountOf(hide), 0);
}

TEST_F(MotionSpecTest, PlusAndMinusStepTheSelectedParameters) {
    ObjectRecord* param = Parameter(3);
    // Reset before each key, so that neither step depends on what the key before left behind.
    ParamStepReset();
    Select({param});
    EXPECT_TRUE(KeysChar('+'));
    EXPECT_NEAR(ParamGetValue(param), 4, 1e-9);
    ParamStepReset();
    EXPECT_TRUE(KeysChar('-'));
    EXPECT_NEAR(ParamGetValue(param), 3, 1e-9);
    SelClear();
    EXPECT_FALSE(KeysChar('+')) << "nothing to step";
}

// A button made as a step of a tool being applied (or stepped through) goes to a free place;
// any other keeps the position it is made with.
TEST_F(ButtonTest, AButtonMadeByAToolStepFindsAFreePlace) {
    // The ordinary pass comes first, so when the tool pass asks for 200, 240 a button already
    // stands there.
    for (int32_t context : {ToolContextOrdinary, ToolContextApply}) {
        // Where the tool's own button stood.
        ButtonInitData init{};
        init.action = ButtonActionScroll;
        init.x = 200;
        init.y = 240;
        const int32_t saved = CurrentSketch->constructionContext;
        CurrentSketch->constructionContext = context;
        int16_t code = -1;
        ObjectRecord* b = ObjCreate(ProdActionButton, &init, 0, 0, 1, 0, &code);
        // Put back before the checks, because a failed ASSERT would leave the test with the sketch
        // still in the tool's context.
        CurrentSketch->constructionContext = saved;
        ASSERT_NE(b, nullptr) << context;
        const bool kept = b->bounds.left == 200 && b->bounds.top == 240;
        // Checks both ways at once: the ordinary button must stay exactly where it was asked for,
        // the tool's must not.
        EXPECT_EQ(kept, context == ToolContextOrdinary) << context;
    }
}

// Saved and read again, a link button shows the caption it was made with, also where the
// page it links to comes later in the file than the button.
TEST_F(ButtonTest, ALinksCaptionComesBackAsItWasMade) {
    DocumentRecord* d = nullptr;
    SketchRecord* first = nullptr;
    SketchRecord* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(TwoPageDocument(&d, &first, &second));
    // The pages are named before the link is made, because its caption is built from the name of
    // the page it goes to.
    SketchSetName(first, "First");
    SketchSetName(second, "Second");
    std::string made;
    {
        SketchCurrentScope scope(first);
        EXPECT_EQ(DocSwitchPage(d, 0), 0);
        ObjectRecord* link = Button(ButtonActionLinkPage, {});
        made = Caption(link);
    }
    EXPECT_EQ(made, "Link to Second");
    TempFolder folder;
    DocumentRecord* back = SaveAndReopen(d, folder.File("links.krv"), [] {});
    // The first document is gone before the captions are compared, so the text must come from the
    // file. The variable made is a copy and outlives it.
    DocFree(d);
    ASSERT_NE(back, nullptr);
    SketchRecord* page = DocPageAt(back, 0);
    {
        SketchCurrentScope scope(page);
        // The link is the only object the test puts on the first page, so it is the last in its
        // list.
        ASSERT_NE(page->lastObject, nullptr);
        EXPECT_EQ(Caption(page->lastObject), made);
        ShortRect before = page->lastObject->bounds;
        // A width above zero shows that the caption was laid out again after reading, not merely
        // stored.
        EXPECT_GT(before.right - before.left, 0);
    }
    DocFree(back);
}

} // namespace
