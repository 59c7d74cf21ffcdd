/*
 * Maps parameter values to colours and makes colour-controlled images of selected points and
 * paths. The colour routines first turn a value into a fraction 0..1 of a domain and then turn
 * fractions into bytes. The command sorts the selection into targets and values, runs a dialog
 * whose changes are shown through gPreview, takes the last preview back and then makes the images
 * for good with the same MakeImages. gPreview points at a local of the running command, so it has
 * to be emptied before the command returns. Accepted requests stay in gRemembered for the next
 * dialog.
 */
#include "engine/objects/param_color.h"

#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/objects/transform.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kHelpOneValue = 38;
constexpr int kHelpThreeValues = 39;

// The first test is negated so that NaN also gives 0. A level of 0.5 is 127.5 and becomes 127.
uint8_t Byte(double level) {
    if (!(level > 0)) return 0;
    if (level >= 1) return 255;
    return uint8_t(level * 255); // truncated toward zero
}

// The remembered dialog request: model, repeat mode, domain start and end.
struct Request {
    PropertyItem items[4];
};
Request DefaultRequest() {
    Request r{};
    for (PropertyItem& i : r.items)
        i.flags = PropItemEnabled | PropItemVisible;
    r.items[0].type = PropItemRadioGroup;
    r.items[0].maximum = 1;
    r.items[1].type = PropItemRadioGroup;
    r.items[1].maximum = 2;
    r.items[1].value.integer = ColorRepeatBoth;
    r.items[2].type = PropItemReal;
    r.items[2].value.real = 0;
    r.items[3].type = PropItemReal;
    r.items[3].value.real = 1;
    return r;
}
// Index 0 belongs to the one-value dialog, index 1 to the three-value dialog.
Request gRemembered[2] = {DefaultRequest(), DefaultRequest()};

// One run of the command: an image is made for each target, and all of them share the same values
// and block. The order of values decides which one acts as first, second and third parameter.
struct ColorJob {
    std::vector<ObjectRecord*> targets;
    std::vector<ObjectRecord*> values;
    ColorControlBlock block;
};

// Packs the block field by field into 20 bytes, because copying the struct would include any
// padding between word0 and start. The bytes are rounded up to whole list slots: with 8-byte
// slots, (20 + 7) / 8 gives 3 slots, and the 4 bytes left over are zeroed. Returns 0 when the list
// cannot be allocated.
PtrList BlockParams(const ColorControlBlock& b) {
    uint8_t bytes[20];
    std::memcpy(bytes, &b.word0, 4);
    std::memcpy(bytes + 4, &b.start, 8);
    std::memcpy(bytes + 12, &b.end, 8);
    const int slots = int((sizeof bytes + kPtrSlot - 1) / kPtrSlot);
    PtrList l = 0;
    if (!PtrListNew(slots, slots, &l)) return 0;
    std::memset(PtrListItems(l), 0, size_t(slots) * kPtrSlot);
    std::memcpy(PtrListItems(l), bytes, sizeof bytes);
    return l;
}

// Batch callback for the image of one target. The target goes in as parent 0 with the values after
// it; ColorControlSource depends on that order when it walks back along a chain. If a list cannot
// be built, what was built so far is freed and null is returned.
ObjectRecord* CreateImage(int index, void* data, int* flags) {
    auto* job = static_cast<ColorJob*>(data);
    *flags = 0;
    PtrList parents = 0;
    if (!PtrListAppend(&parents, job->targets[size_t(index)])) return nullptr;
    for (ObjectRecord* v : job->values)
        if (!PtrListAppend(&parents, v)) {
            PtrListFree(&parents);
            return nullptr;
        }
    PtrList params = BlockParams(job->block);
    if (!params) {
        PtrListFree(&parents);
        return nullptr;
    }
    int16_t code = 0;
    ObjectRecord* o = ObjCreate(ProdParamColor, nullptr, parents, params, 1, 0, &code);
    // The trace setting is taken from the target just for a newly made object; with another result
    // code the returned object keeps its own.
    if (o && code == ObjResultNew) o->trace = job->targets[size_t(index)]->trace;
    return o;
}

} // namespace

bool ColorParamNormalize(double value, double start, double end, int repeat, double* fraction) {
    *fraction = 0;
    const double t = (value - start) / (end - start);
    // Equal ends divide by zero, so t is infinite or NaN and is refused here together with bad
    // input; the fraction has already been set to 0.
    if (!std::isfinite(t)) return false;
    double k = std::floor(t);
    double f = t - k;
    // Without repeat, values below the domain stick to 0 and values from its end upward to 1.
    // Clearing k keeps the cycle steps below from changing that.
    if (repeat == ColorRepeatNone) {
        if (k < 0) f = 0;
        if (k > 0) f = 1;
        k = 0;
    }
    // Only the parity of k matters from here on, and fmod keeps the sign of its argument, so a
    // negative odd k would give -1 and miss the tests against 1.
    k = std::fabs(k);
    const bool odd = std::fmod(k, 2) == 1;
    if (odd && f == 0) {
        // The end of a cycle maps to 1, not to the start of the next.
        f = 1;
        k -= 1;
    }
    if (repeat == ColorRepeatBoth && std::fmod(k, 2) == 1) f = 1 - f;
    *fraction = f < 0 ? 0 : f > 1 ? 1 : f;
    return true;
}

// The result of ColorParamNormalize can be ignored because a refused value leaves f at 0, which
// gives the colour of the domain's start.
void ColorFromSpectrum(double value, double start, double end, int repeat, int spectrum,
                       uint8_t rgb[3]) {
    double f = 0;
    ColorParamNormalize(value, start, end, repeat, &f);
    if (!spectrum) {
        rgb[0] = rgb[1] = rgb[2] = Byte(f);
        return;
    }
    // f from 0 to 1 moves w from 3850 to 6750. At f = 0, r is 550 / 600, so the colour is 233, 0,
    // 255; at f = 1 it is 255, 0, 0.
    const double w = f * 2900 + 3850;
    double r = 0, g = 0, b = 0, intensity = 1;
    if (w > 3800 && w < 4400) {
        b = 1;
        r = (4400 - w) / 600;
    } else if (w >= 4400 && w < 5100) {
        // The arcs meet at the band edges: at 4400 green starts from 0 with blue still at 1, and
        // at 5100 blue reaches 0 with green at 1. The divisors 700 and 1350 are the band widths,
        // so moving an edge means changing them as well.
        g = 1 - ((5100 - w) / 700) * ((5100 - w) / 700);
        b = 1 - ((w - 4400) / 700) * ((w - 4400) / 700);
    } else if (w >= 5100 && w < 6450) {
        g = 1 - ((w - 5100) / 1350) * ((w - 5100) / 1350);
        r = 1 - ((6450 - w) / 1350) * ((6450 - w) / 1350);
    } else if (w >= 6450) {
        r = 1;
        if (w >= 7800) g = b = 1;
    }
    if (w > 7000) intensity = (7800 - w) * 0.000875 + 0.3;
    rgb[0] = uint8_t(r * intensity * 255);
    rgb[1] = uint8_t(g * intensity * 255);
    rgb[2] = uint8_t(b * intensity * 255);
}

// All three values share one domain and repeat mode, and a refused value counts as 0. With rgbFlag
// the fractions are the channels themselves; otherwise they are taken as hue, saturation and
// value.
void ColorFromThreeParams(double a, double b, double c, double start, double end, int repeat,
                          int rgbFlag, uint8_t rgb[3]) {
    double x = 0, y = 0, z = 0;
    ColorParamNormalize(a, start, end, repeat, &x);
    ColorParamNormalize(b, start, end, repeat, &y);
    ColorParamNormalize(c, start, end, repeat, &z);
    if (rgbFlag) {
        rgb[0] = Byte(x);
        rgb[1] = Byte(y);
        rgb[2] = Byte(z);
        return;
    }
    const double h = x, s = y, v = z;
    double r = v, g = v, bl = v;
    if (s != 0) {
        // The hue circle is cut into six sectors: i is the sector and f the position inside it.
        // Hue 0.25 with s = v = 1 gives i = 1, f = 0.5, p = 0 and q = 0.5, so the colour is 127,
        // 255, 0.
        const int i = int(std::floor(6 * h));
        const double f = 6 * h - i;
        const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
        switch (i) {
        case 0:
            r = v, g = t, bl = p;
            break;
        case 1:
            r = q, g = v, bl = p;
            break;
        case 2:
            r = p, g = v, bl = t;
            break;
        case 3:
            r = p, g = q, bl = v;
            break;
        case 4:
            r = t, g = p, bl = v;
            break;
        default:
            r = v, g = p, bl = q;
            break;
        }
    }
    rgb[0] = Byte(r);
    rgb[1] = Byte(g);
    rgb[2] = Byte(bl);
}

const ObjectRecord* ColorControlSource(const ObjectRecord* object) {
    if (!object || object->production != ProdParamColor) return nullptr;
    const ObjectRecord* o = object;
    // An image can itself be the target of another image, so parent 0 is followed until an object
    // of another production is reached.
    while (o && o->production == ProdParamColor)
        o = ObjParent(o, 0);
    return o;
}

void ColorByParamReset() { gRemembered[0] = gRemembered[1] = DefaultRequest(); }

namespace {

// The dialog's live apply: the images of the request as it stands are shown while the dialog is
// open, as one undo step that is taken back before the next change and when the dialog closes.
struct ColorPreview {
    ColorJob* job = nullptr;
    bool one = false;
    // Undo step of the preview now on show; null when none was made.
    UndoRecord* record = nullptr;
    std::vector<ObjectRecord*> selection; // as it was when the command began
};
ColorPreview gPreview;

void RestoreSelection(const std::vector<ObjectRecord*>& selection) {
    SelClear();
    for (ObjectRecord* o : selection)
        SelAdd(o);
}

// Makes the images of the request; false when its domain is empty (nothing is made then).
bool MakeImages(ColorJob* job, bool one, const Request& request, bool* made) {
    *made = false;
    const double start = request.items[2].value.real, end = request.items[3].value.real;
    // Tested before the selection is touched, so a refused domain leaves it as it was.
    if (!(start != end) || !std::isfinite(start) || !std::isfinite(end)) return false;
    SketchRecord* s = CurrentSketch;
    // The values and whatever else is not a point or path leave the selection, so that the targets
    // remain when the batch runs.
    for (ObjectRecord* v : job->values)
        if (ObjIsSelected(v)) SelRemove(v);
    // Collected first and removed afterwards, since removing an object while walking nextSelected
    // could break the walk.
    std::vector<ObjectRecord*> others;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (!(TypeIsA(o->type, TypeAnyPoint) || TypeIsA(o->type, TypePath))) others.push_back(o);
    for (ObjectRecord* o : others)
        SelRemove(o);
    const int repeat = request.items[1].value.integer;
    // The second radio choice adds 1 to the base mode. Three values as hue, saturation and value
    // with ColorRepeatBoth give mode 4 and word 2 + 16 * 4 = 66.
    const int mode =
        (one ? ColorModeSpectrum : ColorModeRgb) + (request.items[0].value.integer ? 1 : 0);
    job->block = ColorControlBlock{uint32_t((repeat & 15) + 16 * mode), start, end};
    *made = ObjCreateBatch(1, 0, int(job->targets.size()), CreateImage, ObjCreateBatchUndoEntry,
                           job, -1) != nullptr;
    return true;
}

void TakeBackPreview() {
    SketchRecord* s = CurrentSketch;
    if (!gPreview.job || !s) return;
    // Only the preview's own step goes; when something else came after it, nothing is undone.
    if (gPreview.record && s->undoLast == gPreview.record) {
        UndoStep(1);
        // The undone preview must not remain as a step the user could redo.
        UndoDropRedo(s, nullptr);
    }
    gPreview.record = nullptr;
    RestoreSelection(gPreview.selection);
}

// Dialog callback, run on the items as they stand. The old preview goes first, so that previews do
// not pile up and MakeImages starts from the selection saved by the command.
int ColorPreviewApply(void* items) {
    if (!gPreview.job || !CurrentSketch) return 0;
    TakeBackPreview();
    Request request;
    std::memcpy(request.items, items, sizeof request.items);
    // Read after the old preview is gone, so that a different undoLast later on means this call
    // added a step.
    UndoRecord* before = CurrentSketch->undoLast;
    bool made = false;
    MakeImages(gPreview.job, gPreview.one, request, &made);
    if (made && CurrentSketch->undoLast != before) gPreview.record = CurrentSketch->undoLast;
    // The fields keep what the user typed: nothing is loaded back.
    return 0;
}

} // namespace

void ColorByParamCommand(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    ColorJob job;
    std::vector<ObjectRecord*> selection;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected) {
        selection.push_back(o);
        if (TypeIsA(o->type, TypeMeasure))
            job.values.push_back(o); // most recently selected first
        else if (TypeIsA(o->type, TypeAnyPoint) || TypeIsA(o->type, TypePath))
            job.targets.insert(job.targets.begin(), o); // in selection order
    }
    if (job.targets.empty()) return;
    const bool one = job.values.size() == 1;
    // The dialog edits a copy; cancelling leaves the remembered request unchanged.
    Request request = gRemembered[one ? 0 : 1];
    gPreview = ColorPreview{&job, one, nullptr, selection};
    const bool ok = PortRunDialog(one ? DlgParamColor : DlgParamColor3, request.items,
                                  ColorPreviewApply, one ? kHelpOneValue : kHelpThreeValues, false);
    // Needed after cancel and after OK alike: the final images then start from the original
    // selection and are not added on top of the preview's.
    TakeBackPreview();
    gPreview = ColorPreview{};
    if (!ok) return;
    bool made = false;
    if (!MakeImages(&job, one, request, &made)) return;
    if (!made) {
        // A value or target holds all the dependants it can, or memory ran out: nothing was
        // made, and the selection is put back as it was.
        RestoreSelection(selection);
        AlertShow(AlertNoMemory, 0);
        return;
    }
    gRemembered[one ? 0 : 1] = request;
    // The domain is shared by both dialogs.
    for (Request& r : gRemembered) {
        r.items[2].value.real = request.items[2].value.real;
        r.items[3].value.real = request.items[3].value.real;
    }
    if (made && CurrentDoc) DocSetModified(CurrentDoc, 1);
}
