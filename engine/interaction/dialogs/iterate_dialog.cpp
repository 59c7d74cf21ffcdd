/*
 * Edits a table that maps pre-image objects to their images and keeps a preview of the resulting
 * iteration rule in the sketch. IterModelInit fills the model from the selection, and
 * IterRequestFill then builds the request that points at it; later calls find the model through
 * that request. IterDlgCommand only records choices and moves the current cell, while
 * IterDlgChanged acts on them, rebuilding the preview through IterBuild and refreshing which items
 * are enabled. Picking an object in the sketch fills the current cell and rebuilds at once.
 * Drawing and hit testing use the sizes IterDlgLayout stored, so a layout has to come first
 * whenever the number of rows or columns changes.
 */
#include "engine/interaction/dialogs/iterate_dialog.h"

#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/iteration.h"
#include "engine/objects/object_text.h"

#include <algorithm>
#include <cstring>
#include <string>

int IterLastTabulate = 0;

namespace {

// Number of the string list that holds the table's and the status line's texts; ListText reads
// from it.
constexpr int kList = 17;
// The extent limits ascent and descent separately, so a cell may be up to 60 high in total.
constexpr int kCellMaxWidth = 75, kCellMaxExtent = 30;
constexpr int kColumnGap = 10, kRowGap = 6;

IterModel* ModelOf(IterRequest* r) {
    return r ? static_cast<IterModel*>(r->items[IterItemModel].value.pointer) : nullptr;
}
IterRequest* RequestOf(void* request) { return static_cast<IterRequest*>(request); }

// Uses the built-in fallback when the list has no text for the item or the text is empty.
std::string ListText(int item, const char* fallback) {
    char buffer[256];
    const int n = PortLoadListStringN(kList, item, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string(fallback);
}

// Writes into the model's own buffer, which the request's message item points at, so the dialog
// sees the new text without any pointer changing. Item 0 clears the text.
void SetMessage(IterModel* model, int item, int number = 0) {
    if (item == 0) {
        model->message[0] = 0;
        return;
    }
    // Items 53..59, for a build without the string resource.
    const char* fallbacks[] = {"",
                               "Number of iterations: %i.",
                               "Image points must be points that depend on the pre-image points.",
                               "Image values must be values that depend on the pre-image values.",
                               "There's not enough memory for more iterations.",
                               "Iterating this mapping produces no new images.",
                               "The number of iterations of this rule is fixed by its depth."};
    // The array starts at item 53, so item 58 takes entry 5. Items outside 54..59, such as the
    // selection kinds 51 to 53, fall back to an empty text.
    const char* fallback = item >= 54 && item <= 59 ? fallbacks[item - 53] : "";
    const std::string templ = ListText(item, fallback);
    // Only a text containing %i serves as a format. Others go through "%s", so a stray percent
    // sign in a resource string is printed and not interpreted.
    if (templ.find("%i") != std::string::npos)
        TextPrintf(model->message, sizeof model->message, templ.c_str(), number);
    else
        TextPrintf(model->message, sizeof model->message, "%s", templ.c_str());
}

bool IsPoint(const ObjectRecord* o) { return o && o->kind == KindPoint; }

// Makes the sketch selection show the current pre-image. The old selection goes even when the
// pre-image is hidden, no longer exists or cannot be selected; nothing is selected then.
void SelectCurrent(IterModel* model) {
    SelClear();
    if (model->current < model->n()) {
        ObjectRecord* o = model->pre[size_t(model->current)];
        if (o->exists && o->hidden == ObjShown && KindSelectable(o->kind)) SelAdd(o);
    }
}

} // namespace

// Seeds the marks with the pre-images and spreads them to dependants in a single pass over the
// sketch. This finds indirect dependants only because a parent comes before its children in the
// list. The pre-images stay marked too, so IterPickFilter also accepts them as images. The two
// flags report visible candidates other than the pre-images.
void IterMarkCandidates(IterModel* model, bool* points, bool* values) {
    *points = *values = false;
    MarkClearAll(MarkTempIterate);
    for (ObjectRecord* o : model->pre)
        MarkSet(MarkTempIterate, o, 0);
    for (ObjectRecord* o = CurrentSketch ? CurrentSketch->firstObject : nullptr; o; o = o->next) {
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        bool marked = false;
        // One marked parent is enough, but a parent whose drag role is 7 does not pass the mark
        // on.
        for (int i = 0; i < count && !marked; ++i)
            marked = MarkTestBit(MarkTempIterate, parents[i]) &&
                     ProductionDragRole(o->production, 0, i) != 7;
        if (!marked || MarkTestBit(MarkTempIterate, o)) continue;
        // Marked before the visibility test, so that a hidden object still passes the mark to its
        // visible children, though it does not count towards the flags.
        MarkSet(MarkTempIterate, o, 0);
        if (o->exists && o->hidden == ObjShown) {
            if (IsPoint(o))
                *points = true;
            else if (TypeIsA(o->type, TypeMeasure))
                *values = true;
        }
    }
}

namespace {

// With two or more maps each level multiplies the number of images, for example 3 maps at depth 3
// give 27 on the last level, so trees have their own limit.
int MaxDepth(const IterModel* model) {
    return model->m() >= 2 ? int(kIterMaxTreeDepth) : int(IterMaxSamples());
}

// Must follow any change in the number of maps. One map gives 3 columns, four give 6, and five or
// more stay at 7. Every cell returns to unmeasured.
void RemeasureAll(IterModel* model) {
    model->columns = model->m() > 4 ? 7 : model->m() + 2;
    model->cells.assign(size_t(model->n() + 1) * size_t(model->columns), IterCellLayout{});
}

// The first and last maps that have a column of their own.
void OwnColumnMaps(const IterModel* model, int* first, int* last) {
    *last = model->m();
    *first = model->m() > 4 ? model->m() - 3 : 1;
}

} // namespace

// ---- columns ----------------------------------------------------------------------------------

int IterMapToColumn(int maps, int map) {
    if (map < 1 || map > maps) return 0;
    const int column = maps - map + 3;
    // With 6 maps, map 6 is in column 3 and map 3 in column 6; maps 2 and 1 would get 7 and 8 and
    // both end up in column 7.
    return column > 7 ? 7 : column;
}

int IterColumnToMap(int maps, int column) {
    if (column < 3) return 0;
    // The formula below would name a single map here, map 2 of 6, although the column stands for
    // several.
    if (maps > 4 && column == 7) return 0;
    const int map = maps - column + 3;
    return map >= 1 && map <= maps ? map : 0;
}

// Row 1 holds the headings, so pre-image k is in row k + 2. The collected column fails the last
// test and cannot be edited.
bool IterCellEditable(const IterModel* model, int row, int column) {
    return row >= 2 && row <= model->n() + 1 && column >= 3 && column <= model->columns &&
           IterColumnToMap(model->m(), column) != 0;
}

// Takes a ready label tree for a cell showing an object and parses markup for the others. Returns
// null when the markup cannot be parsed, which callers treat as an empty cell.
MfsNode* IterCellText(IterModel* model, int row, int column) {
    const int m = model->m();
    const bool collected = m > 4 && column == 7;
    std::string markup;
    MfsNode* label = nullptr;
    if (row == 1) {
        if (column == 1)
            markup = ListText(42, "<SU2W2<T'Pre-Image'>>");
        else if (column == 2)
            markup = ListText(43, "<SU2W2<T'To'>>");
        else if (m == 1)
            markup = ListText(46, "<SU2W2<T'First Image'>>");
        else if (collected && m > 5)
            markup = ListText(45, "<SU2W2<H<T'Maps #1-'><%>>>");
        else if (collected)
            markup = ListText(44, "<SU2W2<T'Map #1'>>");
        else
            markup = ListText(47, "<SW2U2<H<T'Map #'><%>>>");
        const size_t at = markup.find("<%>");
        if (at != std::string::npos) {
            // The collected heading needs its upper bound: with 6 maps it reads 1-2, since maps 3
            // to 6 have their own columns.
            const int number = collected ? m - 4 : IterColumnToMap(m, column);
            markup.replace(at, 3, "<T'" + std::to_string(number) + "'>");
        }
    } else if (column == 2) {
        markup = ListText(48, "<!DE>");
    } else if (collected) {
        markup = ListText(49, "<SW2<T'...'>>");
    } else {
        ObjectRecord* o = nullptr;
        const int k = row - 2;
        if (column == 1)
            o = model->pre[size_t(k)];
        else if (const int map = IterColumnToMap(m, column))
            o = model->maps[size_t(map - 1)][size_t(k)];
        if (o) label = MfsObjectLabel(o, nullptr, -1, 0);
        // Covers both an image not yet assigned and an object that yields no label.
        if (!label) markup = ListText(50, "<T'?'>");
    }
    if (label) return label;
    MfsNode* tree = nullptr;
    MfsParseContext context{};
    // A partial parse is still shown; only results beyond it count as failure, and the tree is
    // then freed here because the caller gets none.
    if (MfsParseN(&tree, markup.data(), markup.size(), &context) > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

// ---- the model ----------------------------------------------------------------------------------

bool IterModelInit(IterModel* model, bool withDepthValue) {
    // Takes the pre-images from the sketch selection. Objects dropped on the way are also
    // deselected, and they stay so when the function returns false.
    SketchRecord* s = CurrentSketch;
    if (!s) return false;
    std::vector<ObjectRecord*> selected;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        selected.insert(selected.begin(), o); // oldest first
    // The oldest selected object sets the depth. It leaves the list before the conflict search, so
    // it is never treated as a pre-image.
    if (withDepthValue && !selected.empty()) {
        model->depthValue = selected.front();
        SelRemove(selected.front());
        selected.erase(selected.begin());
    }
    bool conflict = false;
    std::vector<ObjectRecord*> deps;
    // A negative result names an object that clashes with the rest. It is dropped and the search
    // starts again with the shorter list, because the dependants belong to the whole set.
    for (;;) {
        ObjectRecord* clash = nullptr;
        const int found = IterDependants(selected.data(), int(selected.size()), &deps, &clash);
        if (found >= 0) break;
        conflict = true;
        SelRemove(clash);
        selected.erase(std::remove(selected.begin(), selected.end(), clash), selected.end());
    }
    // An empty selection leaves both flags true and so gets the points alert. A point together
    // with a measure makes both false and gives kind 53.
    bool points = true, values = true;
    for (ObjectRecord* o : selected) {
        points = points && IsPoint(o);
        values = values && !IsPoint(o) && TypeIsA(o->type, TypeMeasure);
    }
    model->selectionKind = points ? 51 : values ? 52 : 53;
    const int alert = points   ? AlertIterNeedPoints
                      : values ? AlertIterNeedValues
                               : AlertIterNeedImages;
    // Shown even when the remaining objects can be iterated, to tell the user that the selection
    // was reduced.
    if (conflict) AlertShow(AlertIterConflict, 1);
    if (selected.empty() || deps.empty()) {
        AlertShow(alert, 1);
        return false;
    }
    model->pre = selected;
    // Starts with one map whose images are all unassigned.
    model->maps.assign(1, std::vector<ObjectRecord*>(selected.size(), nullptr));
    model->current = 0;
    model->currentMap = 1;
    // Kept so that IterBuild can restart the generator from the same place each time.
    model->seed = RandomGetSeed();
    RemeasureAll(model);
    model->columns = 3;
    SelectCurrent(model);
    return true;
}

// The model must outlive the request and stay where it is, since the request stores pointers to it
// and to its message buffer. The item initialisers run type, flags, value, maximum, minimum.
void IterRequestFill(IterRequest* r, IterModel* model) {
    const uint16_t on = PropItemEnabled | PropItemVisible;
    for (PropertyItem& item : r->items)
        item = PropertyItem{PropItemInteger, on, {0}, 0, 0};
    r->items[IterItemModel].type = PropItemObject;
    r->items[IterItemModel].value.pointer = model;
    r->items[IterItemDisplay] = {PropItemRadioGroup, on, {0}, 1, 0};
    r->items[IterItemImages] = {PropItemRadioGroup, on, {0}, 1, 0};
    r->items[IterItemTabulate] = {PropItemCheckBox, on, {0}, 1, 0};
    r->items[IterItemTabulate].value.integer = IterLastTabulate;
    r->items[IterItemRandom] = {PropItemRadioGroup, on, {0}, 1, 0};
    // Depth starts at 3 and may go from 1 to the limit for the present number of maps.
    r->items[IterItemDepth] = {PropItemInteger, on, {3}, MaxDepth(model), 1};
    r->items[IterItemMessage] = {PropItemTextBuffer, on, {0}, int32_t(sizeof model->message), 0};
    r->items[IterItemMessage].value.pointer = model->message;
    // With a depth value the item stays visible but cannot be edited, because that object decides
    // the depth.
    if (model->depthValue) r->items[IterItemDepth].flags = PropItemVisible;
    SetMessage(model, model->selectionKind);
}

// An unassigned image becomes the pre-image itself: pre-images A, B with a map C, null become C,
// B.
void IterFillMaps(IterModel* model) {
    for (auto& map : model->maps)
        for (size_t k = 0; k < map.size(); ++k)
            if (!map[k]) map[k] = model->pre[k];
}

// Returns null when no useful map remains or the construction fails. The old preview is destroyed
// first in either mode; a final rule is handed to the caller and not stored in the model.
ObjectRecord* IterBuild(IterRequest* r, bool preview) {
    IterModel* model = ModelOf(r);
    if (model->preview) {
        IterDestroyPreview(model->preview);
        model->preview = nullptr;
    }
    const int n = model->n();
    // Works on filled copies, leaving the table's unassigned cells as they are. A map equal to the
    // pre-images or to an earlier map adds nothing and is left out. With pre-images A, B the maps
    // C, null and C, B and A, null leave only C, B.
    std::vector<std::vector<ObjectRecord*>> kept;
    for (const auto& map : model->maps) {
        std::vector<ObjectRecord*> row(map);
        for (int k = 0; k < n; ++k)
            if (!row[size_t(k)]) row[size_t(k)] = model->pre[size_t(k)];
        bool repeat = row == model->pre;
        for (const auto& earlier : kept)
            repeat = repeat || row == earlier;
        if (!repeat) kept.push_back(row);
    }
    model->previewFlags = 0;
    if (kept.empty()) {
        SetMessage(model, 58);
        return nullptr;
    }
    // Flat layout: n pre-images, then n images for each kept map, so 2 pre-images and 2 maps make
    // 6 entries.
    std::vector<ObjectRecord*> list(model->pre);
    for (const auto& row : kept)
        list.insert(list.end(), row.begin(), row.end());
    // Has to precede the construction, so that random points land in the same places on every
    // rebuild until the user asks for new ones.
    RandomSetSeed(model->seed);
    const uint32_t asked = uint32_t(r->items[IterItemDepth].value.integer);
    int flags = 0;
    ObjectRecord* rule = IterConstruct(
        list.data(), model->depthValue, n, int(kept.size()), asked,
        r->items[IterItemDisplay].value.integer == 1, r->items[IterItemImages].value.integer == 1,
        r->items[IterItemTabulate].value.integer == 1, r->items[IterItemRandom].value.integer == 1,
        preview, &flags);
    // Stored even when no rule results; IterDlgUpdateItems uses these flags to decide which
    // choices make sense.
    model->previewFlags = flags;
    if (preview) model->preview = rule;
    if (!rule) return nullptr;
    const uint32_t depth = IterRuleDataOf(rule)->depth;
    // The construction may stop early. If 10 levels were asked for and 6 built, the item is set
    // back to 6 and the message says why. With a depth value the item is left alone and only the
    // count is reported.
    if (!model->depthValue && depth < asked) {
        r->items[IterItemDepth].value.integer = int32_t(depth);
        SetMessage(model, 57);
    } else {
        SetMessage(model, 54, int(depth));
    }
    return rule;
}

// Run after IterBuild, since it reads the preview and its flags. Disabled items stay visible and
// keep their values. The image choice is enabled only when the rule has both point and other
// images.
void IterDlgUpdateItems(IterRequest* r) {
    IterModel* model = ModelOf(r);
    const uint16_t on = PropItemEnabled | PropItemVisible, off = PropItemVisible;
    const auto set = [&](int item, bool enabled) { r->items[item].flags = enabled ? on : off; };
    set(IterItemIterate, model->preview != nullptr);
    // Another map may be added only once the newest one sends at least one pre-image to a
    // different object.
    bool own = false;
    if (model->m() > 0)
        for (size_t k = 0; k < model->maps.back().size(); ++k)
            own = own || (model->maps.back()[k] && model->maps.back()[k] != model->pre[k]);
    set(IterItemAddMap, own);
    set(IterItemRemoveMap, model->m() > 1);
    set(IterItemRandom, model->previewFlags & IterHasRandomPoints);
    set(IterItemImages,
        (model->previewFlags & IterHasPointImages) && (model->previewFlags & IterHasOtherImages));
    set(IterItemTabulate, model->previewFlags & IterHasValues);
    set(IterItemDepth, model->depthValue == nullptr);
    r->items[IterItemDepth].maximum = MaxDepth(model);
}

// Handles the add and remove requests first, then limits the depth, resets the table and rebuilds,
// because each of these steps depends on the final number of maps.
int IterDlgChanged(void* request) {
    IterRequest* r = RequestOf(request);
    IterModel* model = ModelOf(r);
    if (!model) return 0;
    bool mapsChanged = false;
    if (r->items[IterItemAddMap].value.integer == 1) {
        // The button value is a one-time request, cleared here so that the next change does not
        // add another map.
        r->items[IterItemAddMap].value.integer = 0;
        SetMessage(model, 54, r->items[IterItemDepth].value.integer);
        // Settles the open cells of the existing maps before the new one is added; only the new
        // map starts unassigned.
        IterFillMaps(model);
        model->maps.emplace_back(size_t(model->n()), nullptr);
        model->currentMap = model->m();
        model->current = 0;
        // Going from one map to two turns the rule into a tree, so the number of images is held
        // down: non-point images only, where that choice is enabled, and a depth of at most 3.
        if (model->m() == 2) {
            if (r->items[IterItemImages].flags & PropItemEnabled)
                r->items[IterItemImages].value.integer = 1;
            if (r->items[IterItemDepth].value.integer > 3)
                r->items[IterItemDepth].value.integer = 3;
        }
        mapsChanged = true;
    } else if (r->items[IterItemRemoveMap].value.integer == 1) {
        r->items[IterItemRemoveMap].value.integer = 0;
        if (model->m() > 1) {
            // Map numbers count from 1. Removing map 3 of 3 makes map 2 current; removing map 1
            // leaves the number at 1, now the former map 2.
            model->maps.erase(model->maps.begin() + (model->currentMap - 1));
            if (model->currentMap > model->m()) model->currentMap = model->m();
            model->current = 0;
            if (model->m() == 1) r->items[IterItemImages].value.integer = 0;
            SetMessage(model, 0);
            mapsChanged = true;
        }
    }
    r->items[IterItemDepth].maximum = MaxDepth(model);
    if (r->items[IterItemDepth].value.integer > MaxDepth(model))
        r->items[IterItemDepth].value.integer = MaxDepth(model);
    if (mapsChanged) RemeasureAll(model);
    // After a refused depth change nothing needs rebuilding, and IterBuild would overwrite the
    // message explaining the refusal. The flag holds for one call only.
    if (!model->refusedDepth) IterBuild(r, true);
    model->refusedDepth = 0;
    IterDlgUpdateItems(r);
    PortFlushSketchUpdate(true);
    return 1;
}

// Does not rebuild the preview. Apart from the current cell, seed and cleared images, its effects
// are item values that IterDlgChanged picks up.
void IterDlgCommand(void* request, int c) {
    IterRequest* r = RequestOf(request);
    IterModel* model = ModelOf(r);
    if (!model || model->n() == 0) return;
    model->changed = 1;
    PropertyItem* items = r->items;
    const auto enabled = [&](int item) { return (items[item].flags & PropItemEnabled) != 0; };
    const int n = model->n();
    int first = 1, last = 1;
    OwnColumnMaps(model, &first, &last);
    switch (c) {
    case IterCmdAddMap:
        if (enabled(IterItemAddMap)) items[IterItemAddMap].value.integer = 1;
        break;
    case IterCmdRemoveMap:
        if (enabled(IterItemRemoveMap)) items[IterItemRemoveMap].value.integer = 1;
        break;
    case IterCmdAllImages:
    case IterCmdNonPointImages:
        // Relies on the two commands being consecutive, giving 0 for all images and 1 for
        // non-point images. The location and display commands work the same way.
        if (enabled(IterItemImages)) items[IterItemImages].value.integer = c - IterCmdAllImages;
        break;
    case IterCmdTabulate:
        // A disabled item is set to 0 and not toggled.
        items[IterItemTabulate].value.integer =
            enabled(IterItemTabulate) && items[IterItemTabulate].value.integer == 0;
        break;
    case IterCmdSameLocation:
    case IterCmdRandomLocation:
        if (!enabled(IterItemRandom)) break;
        // Asking for random locations again while they are already on moves to a new seed and thus
        // a new arrangement. The first press keeps the present seed.
        if (c == IterCmdRandomLocation && items[IterItemRandom].value.integer == 1) {
            RandomNext();
            model->seed = RandomGetSeed();
        }
        items[IterItemRandom].value.integer = c - IterCmdSameLocation;
        break;
    case IterCmdIncrease:
    case IterCmdDecrease: {
        if (model->depthValue) {
            SetMessage(model, 59);
            // Tells IterDlgChanged to skip its rebuild so that this message stays.
            model->refusedDepth = 1;
            break;
        }
        PropertyItem& d = items[IterItemDepth];
        const int v = d.value.integer + (c == IterCmdIncrease ? 1 : -1);
        if (v >= d.minimum && v <= d.maximum) d.value.integer = v;
        break;
    }
    case IterCmdFullOrbit:
    case IterCmdFinalOnly:
        if (enabled(IterItemDisplay)) items[IterItemDisplay].value.integer = c - IterCmdFullOrbit;
        break;
    case IterCmdPreviousPreImage:
        // Adding n keeps the remainder from going negative: with n = 3, going back from 0 gives 2.
        model->current = (model->current + n - 1) % n;
        break;
    case IterCmdNextPreImage:
        model->current = (model->current + 1) % n;
        break;
    case IterCmdNextMap:
        // Wraps within the maps that have their own column: with 6 maps, 6 is followed by 3.
        model->currentMap = model->currentMap >= last ? first : model->currentMap + 1;
        break;
    case IterCmdPreviousMap:
        model->currentMap = model->currentMap <= first ? last : model->currentMap - 1;
        break;
    case IterCmdNextCell:
        // Moves down the column, then to the next lower map number, which is the next column to
        // the right because newer maps stand further left.
        if (++model->current >= n) {
            model->current = 0;
            model->currentMap = model->currentMap <= first ? last : model->currentMap - 1;
        }
        break;
    case IterCmdPreviousCell:
        if (--model->current < 0) {
            model->current = n - 1;
            model->currentMap = model->currentMap >= last ? first : model->currentMap + 1;
        }
        break;
    case IterCmdClearCell:
        model->maps[size_t(model->currentMap - 1)][size_t(model->current)] = nullptr;
        // Column widths and row heights depend on every cell, so all are marked for measuring
        // again.
        model->cells.assign(model->cells.size(), IterCellLayout{});
        break;
    default:
        break;
    }
    // Keeps the current map out of the collected column, where no cell can be current.
    if (model->currentMap < first) model->currentMap = first;
    if (model->currentMap > last) model->currentMap = last;
    SelectCurrent(model);
}

// ---- picking ------------------------------------------------------------------------------------

bool IterPickFilter(ObjectRecord* object, void* context) {
    auto* r = static_cast<IterRequest*>(context);
    IterModel* model = r ? ModelOf(r) : nullptr;
    if (!model || !model->picking || model->n() == 0) return false;
    ObjectRecord* pre = model->pre[size_t(model->current)];
    if (!object) return false;
    // Depends on the marks IterMarkCandidates set for the present pre-images. The kind must match
    // as well: a point for a point, a measure for a measure.
    if (!MarkTestBit(MarkTempIterate, object)) return false;
    return IsPoint(pre) ? IsPoint(object)
                        : (!IsPoint(object) && TypeIsA(object->type, TypeMeasure));
}

// Expects an object that IterPickFilter accepted.
void IterPickAccept(ObjectRecord* object, void* context, int* out) {
    auto* r = static_cast<IterRequest*>(context);
    IterModel* model = ModelOf(r);
    auto& map = model->maps[size_t(model->currentMap - 1)];
    // An object can be the image of only one pre-image in a map. With C, null and the second cell
    // current, picking C gives null, C.
    for (ObjectRecord*& o : map)
        if (o == object) o = nullptr;
    map[size_t(model->current)] = object;
    model->cells.assign(model->cells.size(), IterCellLayout{});
    // Built before moving on, since the item states refreshed below come from the new preview.
    IterBuild(r, true);
    IterDlgCommand(r, IterCmdNextCell);
    IterDlgUpdateItems(r);
    PortFlushSketchUpdate(true);
    if (out) *out = 1;
}

void IterPickHover(ObjectRecord* object, void* context, int* out) {
    IterModel* model = ModelOf(static_cast<IterRequest*>(context));
    if (out) *out = 0;
    if (!model || model->n() == 0) return;
    // An object of the right kind is told that it must depend on the pre-images; one of the wrong
    // kind gets the general text for the selection.
    const bool prePoint = IsPoint(model->pre[size_t(model->current)]);
    if (!object)
        SetMessage(model, 0);
    else if (prePoint && IsPoint(object))
        SetMessage(model, 55);
    else if (!prePoint && !IsPoint(object) && TypeIsA(object->type, TypeMeasure))
        SetMessage(model, 56);
    else
        SetMessage(model, model->selectionKind);
}

// ---- the table ----------------------------------------------------------------------------------

namespace {

// Measuring and drawing both start from this port, so a cell's text takes the space that was
// measured for it.
MfsPort StylePort(ViewCanvas* canvas, int font, int size) {
    MfsPort port{};
    port.device = canvas;
    MfsStyleInit(&port.style, 0);
    port.style.attr[MfsStyleFont] = int16_t(font);
    port.style.attr[MfsStyleSize] = int16_t(size);
    port.style.attr[MfsStyleWeight] = 1;
    port.style.attr[MfsStyleSlant] = 1;
    port.style.attr[MfsStyleUnderline] = 1;
    port.style.attr[MfsStyleWidth] = 1;
    return port;
}

void IterDlgMeasureCell(IterModel* model, ViewCanvas* canvas, int row, int column) {
    IterCellLayout& cell =
        model->cells[size_t(row - 1) * size_t(model->columns) + size_t(column - 1)];
    // Clearing the layouts is what forces a new measurement; until then the stored size is reused.
    if (cell.measured) return;
    MfsNode* tree = IterCellText(model, row, column);
    const bool image = IterCellEditable(model, row, column);
    cell = IterCellLayout{};
    // Set before the tree is checked, so a cell without text counts as measured with size zero.
    cell.measured = 1;
    if (!tree) return;
    // Tries the normal size, then the smaller one. A width of 80 exceeds 75 and is tried again: 70
    // is accepted as small, while 78 is marked clipped and cut to 75. Editable cells include a
    // margin for their frame.
    for (int attempt = 0; attempt < 2; ++attempt) {
        MfsPort port = StylePort(canvas, model->style[0], model->style[attempt == 0 ? 1 : 2]);
        MfsMeasure(tree, &port);
        cell.width = tree->box.width + tree->box.overhang + (image ? 5 : 0);
        cell.ascent = tree->box.fullAscent + (image ? 3 : 0);
        cell.descent = tree->box.descent + (image ? 2 : 0);
        cell.small = attempt;
        if (cell.width <= kCellMaxWidth && cell.ascent <= kCellMaxExtent &&
            cell.descent <= kCellMaxExtent)
            break;
        if (attempt == 1) {
            cell.clipped = 1;
            cell.width = std::min(cell.width, kCellMaxWidth);
            cell.ascent = std::min(cell.ascent, kCellMaxExtent);
            cell.descent = std::min(cell.descent, kCellMaxExtent);
        }
    }
    MfsNodeFree(tree);
}

int IterDlgColumnWidth(IterModel* model, int column) {
    int w = 0;
    for (int row = 1; row <= model->n() + 1; ++row)
        w = std::max(
            w, model->cells[size_t(row - 1) * size_t(model->columns) + size_t(column - 1)].width);
    return w;
}

// Ascent and descent are maximised separately because the cells of a row share a baseline: cells
// of 10 + 2 and 8 + 5 need a height of 15, not 13.
int IterDlgRowHeight(IterModel* model, int row, int* ascent) {
    int a = 0, d = 0;
    for (int column = 1; column <= model->columns; ++column) {
        const IterCellLayout& c =
            model->cells[size_t(row - 1) * size_t(model->columns) + size_t(column - 1)];
        a = std::max(a, c.ascent);
        d = std::max(d, c.descent);
    }
    if (ascent) *ascent = a;
    return a + d;
}

} // namespace

void IterDlgLayout(void* request, ViewCanvas* canvas, const int style[3], int* width, int* height) {
    IterModel* model = ModelOf(RequestOf(request));
    if (!model) return;
    // A new font or size makes all stored measurements useless.
    if (std::memcmp(style, model->style, sizeof model->style) != 0) {
        std::memcpy(model->style, style, sizeof model->style);
        model->cells.assign(model->cells.size(), IterCellLayout{});
    }
    const size_t want = size_t(model->n() + 1) * size_t(model->columns);
    if (model->cells.size() != want) model->cells.assign(want, IterCellLayout{});
    // All cells are measured before widths and heights are taken, since those are maxima over
    // whole columns and rows.
    for (int row = 1; row <= model->n() + 1; ++row)
        for (int column = 1; column <= model->columns; ++column)
            IterDlgMeasureCell(model, canvas, row, column);
    model->columnWidth.assign(size_t(model->columns), 0);
    model->rowHeight.assign(size_t(model->n() + 1), 0);
    model->rowAscent.assign(size_t(model->n() + 1), 0);
    // There is one gap fewer than columns and, with n + 1 rows, n row gaps: 3 columns and 2
    // pre-images give 20 and 12.
    int w = kColumnGap * (model->columns - 1), h = kRowGap * model->n();
    for (int c = 1; c <= model->columns; ++c)
        w += model->columnWidth[size_t(c - 1)] = IterDlgColumnWidth(model, c);
    for (int row = 1; row <= model->n() + 1; ++row)
        h += model->rowHeight[size_t(row - 1)] =
            IterDlgRowHeight(model, row, &model->rowAscent[size_t(row - 1)]);
    if (width) *width = w;
    if (height) *height = h;
}

namespace {
// The cell's rectangle in table coordinates.
ShortRect CellRect(IterModel* model, int row, int column) {
    int x = 0, y = 0;
    for (int c = 1; c < column; ++c)
        x += model->columnWidth[size_t(c - 1)] + kColumnGap;
    for (int r = 1; r < row; ++r)
        y += model->rowHeight[size_t(r - 1)] + kRowGap;
    return {int16_t(x), int16_t(y), int16_t(x + model->columnWidth[size_t(column - 1)]),
            int16_t(y + model->rowHeight[size_t(row - 1)])};
}

// Compares only the counts. After a change in the number of columns or rows, drawing and hit
// testing do nothing until the next layout.
bool LaidOut(const IterModel* model) {
    return model->columnWidth.size() == size_t(model->columns) &&
           model->rowHeight.size() == size_t(model->n() + 1);
}
} // namespace

void IterDlgDrawItem(void* request, ViewCanvas* canvas, int ox, int oy) {
    IterModel* model = ModelOf(RequestOf(request));
    if (!model || !canvas || !LaidOut(model)) return;
    for (int row = 1; row <= model->n() + 1; ++row)
        for (int column = 1; column <= model->columns; ++column) {
            ShortRect rect = CellRect(model, row, column);
            rect = {int16_t(rect.left + ox), int16_t(rect.top + oy), int16_t(rect.right + ox),
                    int16_t(rect.bottom + oy)};
            const bool image = IterCellEditable(model, row, column);
            const bool current = image && row - 2 == model->current &&
                                 IterColumnToMap(model->m(), column) == model->currentMap;
            // Saved and restored around each cell so that its frame settings do not carry over to
            // the next.
            const int state = PortDeviceSave(canvas->device);
            IterateDrawTableFrame(canvas->device, &rect, image, current);
            if (MfsNode* tree = IterCellText(model, row, column)) {
                const IterCellLayout& cell =
                    model->cells[size_t(row - 1) * size_t(model->columns) + size_t(column - 1)];
                MfsPort port = StylePort(canvas, model->style[0], model->style[cell.small ? 2 : 1]);
                // The tree is built anew for drawing, so its boxes have to be measured again, in
                // the size the layout chose.
                MfsMeasure(tree, &port);
                const int tw = tree->box.width + tree->box.overhang;
                // Centres the text in the column and shifts it by 3 in editable cells to make room
                // for the frame.
                port.penX =
                    int16_t(rect.left + (rect.right - rect.left - tw) / 2 + (image ? 3 : 0));
                // The row's largest ascent places all its texts on one baseline.
                port.penY = int16_t(rect.top + model->rowAscent[size_t(row - 1)]);
                MfsDraw(tree, &port);
                MfsNodeFree(tree);
            }
            IterateDrawTableNoFrame(canvas->device);
            PortDeviceRestore(canvas->device, state);
        }
}

// Returns true for headings, pre-images and arrows too, but only an editable cell becomes current.
// A point in the gap between cells is a miss.
bool IterDlgHitCell(void* request, ShortPoint point, bool select, int ox, int oy) {
    IterModel* model = ModelOf(RequestOf(request));
    if (!model || !LaidOut(model)) return false;
    const ShortPoint p{int16_t(point.x - ox), int16_t(point.y - oy)};
    for (int row = 1; row <= model->n() + 1; ++row)
        for (int column = 1; column <= model->columns; ++column) {
            const ShortRect rect = CellRect(model, row, column);
            // Right and bottom edges are outside the cell.
            if (p.x < rect.left || p.x >= rect.right || p.y < rect.top || p.y >= rect.bottom)
                continue;
            if (select && IterCellEditable(model, row, column)) {
                const int map = IterColumnToMap(model->m(), column);
                if (row - 2 != model->current || map != model->currentMap) {
                    model->current = row - 2;
                    model->currentMap = map;
                }
                // Runs even when the cell was already current, restoring the selection of its
                // pre-image.
                SelectCurrent(model);
            }
            return true;
        }
    return false;
}
