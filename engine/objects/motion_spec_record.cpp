/*
 * Keeps the motion records of an animate button, one for each parent, in the button's parameter
 * block. The size of that block tells which form it has: 32 bytes a parent for full records, 4 for
 * the older words. Upgrading replaces a smaller block with full records, after which the records
 * can be read in place; writing the older form goes through a temporary block and leaves the
 * button unchanged.
 */
#include "engine/objects/motion_spec_record.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/units.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
double Dec(PackedReal w) { return UnitsPackedRealDecode(w); }
PackedReal Enc(double v) { return UnitsPackedRealEncode(v); }
} // namespace

// Defaults to the medium speed, forward mode and a domain of 0 to 100. Zeros too go through the
// encoder instead of relying on the cleared bytes.
void MotionSpecInit(MotionSpec* s) {
    std::memset(s, 0, sizeof *s);
    s->speed = Enc(3.0);
    s->seconds = Enc(0);
    s->low = Enc(0);
    s->high = Enc(100);
}

// The field has three bits, so values up to 7 can occur: flags 0x50000000 hold 5, which is
// returned as 3.
int MotionSpecMode(const MotionSpec* s) {
    const int m = int((s->flags & MotionSpecModeMask) >> MotionSpecModeShift);
    return m > 3 ? 3 : m;
}

int MotionSpecSpeedIndex(const MotionSpec* s) {
    // Presets are encoded before comparing, so rounding in the packed form cannot spoil a match.
    for (int i = 0; i < 3; ++i)
        if (Enc(kMotionSpecSpeeds[i]) == s->speed) return i;
    return 3;
}

// The pointer leads into the button's own block and is invalid once that block is replaced, as
// MotionSpecsUpgrade does.
MotionSpec* MotionSpecsOf(ObjectRecord* button, int* count) {
    int parents = 0;
    ObjParents(button, &parents);
    int bytes = 0;
    ObjParamBytes(button, &bytes);
    *count = 0;
    if (!button->params || bytes < int(sizeof(MotionSpec)) * parents) return nullptr;
    *count = parents;
    return reinterpret_cast<MotionSpec*>(PtrListItems(button->params));
}

// ---- the older form -------------------------------------------------------------------------

uint32_t MotionSpecToOldWord(const MotionSpec* s) {
    // Speed 4.0 lies 1 from both medium and fast; the strict comparison keeps index 1. Of the
    // flags, the once bit and the mode survive, while the discrete, unit and custom bits are lost.
    const double v = Dec(s->speed);
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v - kMotionSpecSpeeds[i]) < std::fabs(v - kMotionSpecSpeeds[best])) best = i;
    return (s->flags & 0xF0000000u) | uint32_t(best);
}

// Word 0x90000002 gives once, backward and speed 5.0. An index above 2 falls back to medium, and
// the seconds become 0.01 instead of the default 0.
void MotionSpecFromOldWord(uint32_t word, MotionSpec* s) {
    MotionSpecInit(s);
    const uint32_t index = word & 0x0FFFFFFFu;
    s->speed = Enc(kMotionSpecSpeeds[index < 3 ? index : 1]);
    s->seconds = Enc(0.01);
    s->flags = word & 0xF0000000u;
}

bool MotionSpecsUpgrade(ObjectRecord* button) {
    int parents = 0;
    ObjParents(button, &parents);
    int bytes = 0;
    ObjParamBytes(button, &bytes);
    // Full-size blocks are left alone, so repeated calls do no harm. With three parents, 96 bytes
    // or more are full records, 12 to 95 are read as old words and fewer give defaults.
    if (parents == 0 || (button->params && bytes >= int(sizeof(MotionSpec)) * parents)) return true;
    std::vector<MotionSpec> specs(static_cast<size_t>(parents));
    const bool oldForm = button->params && bytes >= 4 * parents;
    const auto* words =
        oldForm ? static_cast<const uint8_t*>(ObjParamBytes(button, &bytes)) : nullptr;
    for (int i = 0; i < parents; ++i) {
        if (oldForm) {
            uint32_t w;
            std::memcpy(&w, words + 4 * i, 4);
            MotionSpecFromOldWord(w, &specs[size_t(i)]);
        } else {
            MotionSpecInit(&specs[size_t(i)]);
        }
    }
    const uint32_t total = uint32_t(sizeof(MotionSpec)) * uint32_t(parents);
    // Rounds up to whole list slots, since the block is stored as a pointer list.
    const int slots = int((total + kPtrSlot - 1) / kPtrSlot);
    PtrList list = 0;
    // The new list exists before the old one is freed, so running out of memory leaves the button
    // as it was.
    if (!PtrListNew(slots, slots, &list)) return false;
    std::memcpy(PtrListItems(list), specs.data(), total);
    PtrListFree(&button->params);
    button->params = list;
    return true;
}

int MotionSpecsToOldForm(StreamField* f, ObjectRecord* button) {
    int n = 0;
    MotionSpec* specs = MotionSpecsOf(button, &n);
    std::vector<uint32_t> words(size_t(n > 0 ? n : 1), 0);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* t = ObjParent(button, i);
        // The check comes before the transfer, so a refused button has written nothing.
        if (!t || t->kind != KindPoint) return StatusCannotWrite;
        words[size_t(i)] = MotionSpecToOldWord(&specs[i]);
    }
    ParamBlock pb{};
    pb.production = button->production;
    pb.items = words.data();
    pb.count = uint32_t(n);
    // Works on a copy of the field whose source is the temporary block. Just the advanced
    // destination goes back, which leaves the caller's source as it was.
    StreamField g = *f;
    g.source.itemKind = FieldItemPointer;
    g.source.item = reinterpret_cast<uintptr_t>(&pb);
    const int st = ParamBlockTransferRaw(&g, uint32_t(n) * 4);
    f->destination = g.destination;
    return st;
}
