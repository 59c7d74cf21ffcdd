/*
 * Models one custom tool as numbered lines and steps it onto the front sketch. All of it works on
 * one shared ScriptModel, whose state is idle, applying or stepping and decides what the selected
 * index means. In idle, ScriptRefresh matches the front sketch's selection against the givens, and
 * the prompt and line states are read from that count. A full match lets ScriptStepCommand fill a
 * match table from the selection and instantiate one script object per step, until
 * ScriptStepFinish hides helper objects, selects results and frees the table. Whatever changes the
 * givens must call Count afterwards, because the line numbers and the cached step list depend on
 * it.
 */
#include "engine/interaction/script_view.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/idle.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/objects/object_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The item constants below index this string list, except the alert ones, so they must agree with
// the list's contents.
constexpr int kStrings = 13;
constexpr int kItemAssuming = 107, kItemGiven = 108, kItemSteps = 109;
constexpr int kItemCommentDefault = 115, kItemCommentFolder = 116;
constexpr int kItemCaptionNone = 117, kItemCaption = 118;
constexpr int kItemUseClick = 119, kItemUseClickPoint = 120, kItemFirstSelect = 121,
              kItemFirstSelectNone = 122, kItemNextSelect = 123;
constexpr int kAlertStrings = 9;
constexpr int kAlertStepTitle = 130, kAlertStepDelete = 131, kAlertStepMissing = 132;
// Used for two limits: the number of steps done from which redraws are batched, and the number of
// table objects from which an "all" run stops selecting what it makes.
constexpr int kBatchFrom = 100;

// The single state of the view. The fields target, table, position, lastMade and
// missingNoticeShown belong to a stepping run: StartStepping sets them up and ScriptStepFinish
// releases the table and clears target, position and lastMade.
struct ScriptModel {
    SketchRecord* tool = nullptr;
    DocumentRecord* document = nullptr;
    int state = ScriptIdle;
    int selected = -1; // a given index, or the number matched by the selection
    // Meaningful only while applying; it picks which wording of the click prompt is used.
    bool pointLike = false;
    // Number of lines before the first step, so a line number minus this gives the step number
    // shown to the user.
    int headerLines = 0;
    int lines = 0;
    // Keeps the unsaved-folder alert to one per shown tool; ScriptShow resets it when the tool
    // changes.
    bool folderAlertShown = false;
    // An object of the target sketch, not of the tool. It must be cleared through
    // ScriptHighlightMatch while target is still set.
    ObjectRecord* highlighted = nullptr;
    // The sketch that stepping builds in, fixed when stepping starts. It stays the same if another
    // sketch comes to the front, which is how a change of front sketch is noticed.
    SketchRecord* target = nullptr;
    // Indexed by an object's toolGiven, so an entry links a script object to its counterpart in
    // the target sketch.
    ToolMatchTable table{};
    // Script index from which the next step is searched, one past the last step made.
    int position = 0;
    bool missingNoticeShown = false;
    // The script object of the last step, not the object made from it; that one is found through
    // the table.
    ObjectRecord* lastMade = nullptr;
    int redraws = 0;
};
ScriptModel gScript;

// The steps of the last tool asked about, in script order: the view asks for every line of a
// tool that may hold thousands of objects and givens.
struct StepIndex {
    // These four fields are the cache key. They catch another tool or a replaced array but not an
    // edit in place, which is why Count resets the whole index.
    const SketchRecord* tool = nullptr;
    const void* steps = nullptr;
    const void* pairs = nullptr;
    int pairCount = -1;
    std::vector<ObjectRecord*> objects;
};
StepIndex gSteps;

// Looks only at the first and last given, which is enough because the assumed givens are kept in
// front of the others.
bool HasBothGroups(const SketchRecord* tool) {
    int n = tool->toolPairCount;
    return n > 1 && ToolIsAssumed(tool->toolPairs[0].object) &&
           !ToolIsAssumed(tool->toolPairs[n - 1].object);
}

// Length of the leading run of givens with the same assumed mark. If all givens are of one kind,
// this is the total count and no second group is shown.
int FirstGroupCount(const SketchRecord* tool) {
    int n = 0;
    bool assumed = tool->toolPairCount > 0 && ToolIsAssumed(tool->toolPairs[0].object);
    while (n < tool->toolPairCount && ToolIsAssumed(tool->toolPairs[n].object) == assumed)
        ++n;
    return n;
}

// The script count includes the givens: 12 script objects with 3 givens leave 9 steps.
int StepCount(const SketchRecord* tool) { return ToolScriptCount(tool) - tool->toolPairCount; }

// The step objects in script order (script objects that are not givens).
ObjectRecord* StepAt(const SketchRecord* tool, int k) {
    if (!tool) return nullptr;
    // Rebuild only when the key differs, so that walking through all lines costs one pass over the
    // script instead of one per line.
    if (gSteps.tool != tool || gSteps.steps != tool->toolSteps || gSteps.pairs != tool->toolPairs ||
        gSteps.pairCount != tool->toolPairCount) {
        gSteps.tool = tool;
        gSteps.steps = tool->toolSteps;
        gSteps.pairs = tool->toolPairs;
        gSteps.pairCount = tool->toolPairCount;
        gSteps.objects.clear();
        int n = 0;
        ObjectRecord* const* script = ToolScriptObjects(tool, &n);
        std::vector<ObjectRecord*> givens;
        for (int g = 0; g < tool->toolPairCount; ++g)
            givens.push_back(tool->toolPairs[g].object);
        // Sorted so each script object can be tested by binary search; the order of the steps
        // still comes from the script array.
        std::sort(givens.begin(), givens.end());
        for (int i = 0; i < n; ++i)
            if (!std::binary_search(givens.begin(), givens.end(), script[i]))
                gSteps.objects.push_back(script[i]);
    }
    return k >= 0 && size_t(k) < gSteps.objects.size() ? gSteps.objects[size_t(k)] : nullptr;
}

// Recomputes the line totals and drops the step cache. A tool with 2 assumed givens, 1 other given
// and 4 steps has 3 + 3 + 2 = 8 header lines and 12 lines in all.
void Count() {
    gSteps = StepIndex{};
    SketchRecord* t = gScript.tool;
    gScript.headerLines = t ? t->toolPairCount + 3 + (HasBothGroups(t) ? 2 : 0) : 0;
    gScript.lines = t ? gScript.headerLines + StepCount(t) : 0;
}

std::string ListString(int list, int item) {
    char buffer[256];
    PortLoadListString(list, item, buffer);
    return buffer;
}

// Returns a static buffer that the next call overwrites, so the text must be used or copied at
// once. Tools without a document get the folder wording.
const char* DefaultComment(const DocumentRecord* document) {
    static char text[256];
    PortLoadListString(kStrings, document ? kItemCommentDefault : kItemCommentFolder, text);
    return text;
}

void SetCaption() {
    char caption[300];
    SketchRecord* t = gScript.tool;
    if (!t || !t->name || !*t->name) {
        PortLoadListString(kStrings, kItemCaptionNone, caption);
    } else {
        std::string templ = ListString(kStrings, kItemCaption);
        // Only the first "^A" is replaced by the tool's name; a template without it is shown
        // unchanged.
        size_t at = templ.find("^A");
        if (at != std::string::npos) templ.replace(at, 2, t->name);
        std::snprintf(caption, sizeof caption, "%s", templ.c_str());
    }
    PortSetScriptBarCaption(caption);
}

void Redraw() { PortScriptBarRefreshStep(); }

// Wraps plain text in a one-item template. Quotes and angle brackets delimit that template, so
// they are replaced first; a name such as a<b' becomes "a b`".
MfsNode* PlainLine(const std::string& text, ObjectRecord* object) {
    std::string safe;
    for (char c : text)
        safe.push_back(c == '\'' ? '`' : (c == '<' || c == '>') ? ' ' : c);
    std::string templ = "<T'" + safe + "'>";
    return MfsStepDescription(0, object, templ.c_str());
}

std::string NameOf(ObjectRecord* o) {
    char buffer[128];
    ObjNameWithLabelRead(o, 0, buffer, sizeof buffer, true);
    return buffer;
}

bool TargetIsFront() { return gScript.target && gScript.target == FrontSketch; }

} // namespace

// ---- showing ---------------------------------------------------------------------------------

void ScriptShow(SketchRecord* tool, DocumentRecord* document) {
    // Showing the same tool again does not reload the comment box, so text being typed there
    // survives; it only ends a stepping run whose sketch is no longer in front.
    if (tool != gScript.tool) {
        // The comment must be stored and stepping ended before the tool is replaced:
        // ScriptStoreComment accepts only the shown tool, and ScriptStepFinish reads the script
        // through it.
        if (gScript.tool) ScriptStoreComment(gScript.tool);
        ScriptStepEnd();
        gScript.tool = tool;
        gScript.document = tool ? document : nullptr;
        gScript.folderAlertShown = false;
        Count();
        gScript.state = ScriptIdle;
        gScript.selected = -1;
        SetCaption();
        const char* comment =
            tool && tool->toolComment ? tool->toolComment : DefaultComment(document);
        PortScriptBarShowTool(gScript.lines, tool ? comment : "");
        ScriptRefresh();
    } else if (gScript.state == ScriptStepping && !TargetIsFront()) {
        ScriptStepEnd();
    }
}

SketchRecord* ScriptShownTool(DocumentRecord** document) {
    if (document) *document = gScript.document;
    return gScript.tool;
}

// Covers both roles a closing sketch can have. As the stepping target it only ends the run; as the
// shown tool it also empties the view. Stepping ends first because finishing still touches both
// sketches.
void ScriptForget(SketchRecord* sketch) {
    if (!sketch) return;
    if (gScript.target == sketch) ScriptStepEnd();
    if (sketch != gScript.tool) return;
    ScriptStepEnd();
    gScript.tool = nullptr;
    gScript.document = nullptr;
    Count();
    gScript.state = ScriptIdle;
    gScript.selected = -1;
    SetCaption();
    PortScriptBarShowTool(0, "");
}

void ScriptSetComment(SketchRecord* sketch, const char*) {
    if (sketch && sketch == gScript.tool) SetCaption();
}

// Takes the text from the script bar into the tool. Empty text or the default wording is stored as
// no comment, so the default text is shown again next time instead of becoming part of the tool.
void ScriptStoreComment(SketchRecord* tool) {
    if (!tool || tool != gScript.tool) return;
    char text[1024];
    PortGetScriptComment(text, sizeof text);
    MemFree(tool->toolComment);
    tool->toolComment = nullptr;
    if (!*text || std::strcmp(text, DefaultComment(gScript.document)) == 0) return;
    size_t n = std::strlen(text);
    tool->toolComment = static_cast<char*>(MemAlloc(uint32_t(n + 1), 0));
    if (tool->toolComment) std::memcpy(tool->toolComment, text, n + 1);
}

// Switches between applying and idle. A given of 0 or more is an index into the tool's givens and
// must be below their count; a negative one returns to idle, where the match is worked out again
// from the selection.
void ScriptSelectLine(SketchRecord* tool, int given, bool pointLike) {
    if (tool != gScript.tool || !tool) return;
    ScriptStepEnd();
    if (given < 0) {
        gScript.state = ScriptIdle;
        gScript.selected = -1;
        ScriptRefresh();
    } else {
        gScript.state = ScriptApplying;
        gScript.selected = given;
        gScript.pointLike = pointLike;
        PortScriptBarUpdate(ScriptLineOf(tool->toolPairs[given].object));
    }
    Redraw();
}

// Matches the selection against the givens in order, and works only in idle, since the other
// states use selected differently or have already consumed the selection. The view is redrawn only
// when the result changes.
void ScriptRefresh() {
    if (gScript.state == ScriptStepping && !TargetIsFront()) ScriptStepEnd();
    SketchRecord* t = gScript.tool;
    if (!t || gScript.state != ScriptIdle) return;
    int matched = -1;
    SketchRecord* front = FrontSketch;
    if (front) {
        std::vector<ObjectRecord*> selection; // oldest first
        // The selection list starts with the newest object, so inserting at the front yields the
        // order in which the user selected.
        for (ObjectRecord* o = front->selectionHead; o && o != ObjNoLink(); o = o->nextSelected)
            selection.insert(selection.begin(), o);
        size_t used = 0;
        int g = 0;
        for (; g < t->toolPairCount; ++g) {
            int type = t->toolPairs[g].type;
            if (used < selection.size()) {
                if (!TypeIsA(selection[used]->type, type)) break;
                // An assumed coordinate system needs no selected object once the selection is used
                // up, because StartStepping can look one up itself.
                ++used;
            } else if (!(ToolIsAssumed(t->toolPairs[g].object) && type == TypeCoordSystem)) {
                break;
            }
        }
        // With three ordinary givens, two fitting objects give 2 and three give 3, which means
        // ready. An unfitting object, or a fourth one, leaves part of the selection unused and
        // gives -1.
        matched = used < selection.size() ? -1 : g;
    }
    if (matched != gScript.selected) {
        gScript.selected = matched;
        Redraw();
    }
}

// Acts only while the shown tool is the current sketch, and ignores an object that has no script
// index; a null object recounts unconditionally. Sorting comes before counting because the group
// tests rely on the order of the givens.
void ScriptRecountLines(ObjectRecord* object, bool notify) {
    SketchRecord* t = gScript.tool;
    if (!t || CurrentSketch != t || (object && object->toolGiven < 0)) return;
    if (notify) ScriptNotifyToolChanged();
    ToolSortGivens(t);
    Count();
    PortScriptBarShowTool(gScript.lines,
                          t->toolComment ? t->toolComment : DefaultComment(gScript.document));
}

void ScriptNotifyToolChanged() {
    if (!gScript.tool) return;
    // A tool in a document marks the document modified and flags its own entry in the tool list.
    // One without a document can only be announced by the alert, once per showing.
    if (gScript.document) {
        DocSetModified(gScript.document, 1);
        ToolList* list = DocToolList(gScript.document);
        for (int i = 0; i < ToolListCount(list); ++i)
            if (ToolListAt(list, i) == gScript.tool) ToolListSetFlags(list, i, ToolFlagChanged);
    } else if (!gScript.folderAlertShown) {
        gScript.folderAlertShown = true;
        AlertShow(AlertToolFolderUnsaved, 1);
    }
}

// Chooses the template from the state, then fills in the given's type (^A), its number counted
// from 1 (^B) and its label (^C). Other "^" pairs are copied unchanged.
void ScriptPromptText(bool* canStep, char* buffer, int size) {
    if (canStep) *canStep = false;
    if (size > 0) buffer[0] = 0;
    SketchRecord* t = gScript.tool;
    if (!t || !FrontSketch || size <= 0) return;
    // While stepping the Apply buttons stay for the steps left.
    if (gScript.state == ScriptStepping) {
        if (canStep) *canStep = true;
        return;
    }
    int given = 0, item = 0;
    if (gScript.state == ScriptApplying) {
        given = gScript.selected;
        item = gScript.pointLike ? kItemUseClickPoint : kItemUseClick;
    } else if (gScript.selected >= t->toolPairCount) {
        // All givens are matched, so there is nothing to ask for; the buffer stays empty and only
        // the step buttons matter.
        if (canStep) *canStep = StepCount(t) > 0;
        return;
    } else if (gScript.selected <= 0) {
        given = 0;
        item = gScript.selected < 0 ? kItemFirstSelectNone : kItemFirstSelect;
    } else {
        given = gScript.selected;
        item = kItemNextSelect;
    }
    if (given < 0 || given >= t->toolPairCount) return;
    ObjectRecord* g = t->toolPairs[given].object;
    std::string templ = ListString(kStrings, item);
    char type[64];
    TypeNameGet(t->toolPairs[given].type, 0, 0, type, sizeof type);
    char ordinal[16];
    std::snprintf(ordinal, sizeof ordinal, "%d", given + 1);
    char label[256] = "";
    {
        // The label belongs to an object of the tool, so the tool is made current while it is
        // read.
        SketchCurrentScope scope(t);
        LabelReadText(g, label, sizeof label);
    }
    std::string out;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '^' && i + 1 < templ.size()) {
            char c = templ[i + 1];
            if (c == 'A') {
                out += type;
                i += 1;
                // "^A|b" asks for a form of the name; the name serves.
                if (i + 2 < templ.size() && templ[i + 1] == '|') i += 2;
                continue;
            }
            if (c == 'B') {
                out += ordinal;
                ++i;
                continue;
            }
            if (c == 'C') {
                out += label;
                ++i;
                continue;
            }
        }
        out.push_back(templ[i]);
    }
    std::snprintf(buffer, size_t(size), "%s", out.c_str());
}

int ScriptLineCount() { return gScript.lines; }
int ScriptHeaderLines() { return gScript.headerLines; }
int ScriptViewStateNow() { return gScript.state; }
int ScriptSelectedLine() { return gScript.selected; }

void ScriptLineClassify(int line, int* kind, int* state, ObjectRecord** object, int* given) {
    *kind = ScriptLineTextKind;
    *state = ScriptPlain;
    *object = nullptr;
    *given = -1;
    SketchRecord* t = gScript.tool;
    if (!t || line < 1 || line > gScript.lines) return;
    int first = FirstGroupCount(t);
    bool both = HasBothGroups(t);
    int g = -1;
    int l = line;
    if (l == 1) return;
    l -= 2;
    if (l < first) {
        g = l;
    } else {
        l -= first;
        if (both) {
            if (l == 0) {
                *kind = ScriptLineDotted;
                return;
            }
            if (l == 1) return;
            l -= 2;
            // Past the dotted line and second header, l counts within the second group; beyond
            // that group it carries on to the solid line.
            int second = t->toolPairCount - first;
            if (l < second)
                g = first + l;
            else
                l -= second;
        }
        if (g < 0) {
            if (l == 0) {
                *kind = ScriptLineSolid;
                return;
            }
            if (l == 1) return;
            int step = l - 2;
            *object = StepAt(t, step);
            // While stepping, a step's script index is compared with position: lower is done,
            // equal is current. In idle, only the first step can be current, once every given is
            // matched.
            if (gScript.state == ScriptStepping) {
                int index = (*object)->toolGiven;
                *state = index < gScript.position    ? ScriptDone
                         : index == gScript.position ? ScriptCurrent
                                                     : ScriptPlain;
            } else if (gScript.state == ScriptIdle && step == 0 &&
                       gScript.selected >= t->toolPairCount) {
                *state = ScriptCurrent;
            }
            return;
        }
    }
    *given = g;
    *object = t->toolPairs[g].object;
    // While applying, the asked-for given is current and those the tool engine has matched are
    // done. In idle, givens below the matched count are done; while stepping all are, since
    // stepping starts only with a full match.
    if (gScript.state == ScriptApplying) {
        if (g == gScript.selected)
            *state = ScriptCurrent;
        else if (ToolMatchAt(t, (*object)->toolGiven))
            *state = ScriptDone;
    } else if (gScript.state == ScriptIdle) {
        if (g < gScript.selected) *state = ScriptDone;
    } else {
        *state = ScriptDone;
    }
}

MfsNode* ScriptLineText(int line, int* kind, int* state, ObjectRecord** object) {
    int given = -1;
    ScriptLineClassify(line, kind, state, object, &given);
    SketchRecord* t = gScript.tool;
    if (!t || *kind != ScriptLineTextKind) return nullptr;
    SketchCurrentScope scope(t);
    if (!*object) {
        int first = FirstGroupCount(t);
        int item = kItemSteps;
        if (line == 1)
            item = t->toolPairCount > 0 && ToolIsAssumed(t->toolPairs[0].object) ? kItemAssuming
                                                                                 : kItemGiven;
        else if (HasBothGroups(t) && line == 2 + first + 1)
            item = kItemGiven;
        return PlainLine(ListString(kStrings, item), nullptr);
    }
    ObjectRecord* o = *object;
    if (given >= 0) {
        std::string text = NameOf(o);
        if (ToolIsAssumed(o) && t->toolPairs[given].type == TypeCoordSystem) {
            char label[256] = "";
            LabelReadText(o, label, sizeof label);
            text = std::string("Marked ") + label;
        }
        return PlainLine(text, o);
    }
    // The first step follows the header lines directly, so it gets number 1.
    int number = line - gScript.headerLines;
    if (MfsNode* tree = MfsObjectStepText(number, o)) return tree;
    return PlainLine(std::to_string(number) + ". " + NameOf(o), o);
}

// Searches by classifying each line in turn, so it follows the same layout rules. Returns 0 when
// the object has no line; a null object matches the first header.
int ScriptLineOf(const ObjectRecord* object) {
    for (int line = 1; line <= gScript.lines; ++line) {
        int kind, state, given;
        ObjectRecord* o = nullptr;
        ScriptLineClassify(line, &kind, &state, &o, &given);
        if (o == object) return line;
    }
    return 0;
}

bool ScriptLineIsMovableGiven(int line) {
    int kind, state, given;
    ObjectRecord* o = nullptr;
    ScriptLineClassify(line, &kind, &state, &o, &given);
    return given >= 0 && gScript.tool && gScript.tool->toolPairCount > 1 &&
           !(InteractionState() & ModeToolApplication);
}

// Moves by a single place per call, so a drag over several lines takes repeated calls. It returns
// false when either object is not a given of the shown tool. A running tool application is
// finished first, since its matches depend on the givens' order.
bool ScriptMoveGiven(ObjectRecord* given, ObjectRecord* other, int* lines) {
    if (lines) *lines = gScript.lines;
    SketchRecord* t = gScript.tool;
    if (!t || given == other) return false;
    if (InteractionState() & ModeToolApplication) ToolFinish(true, true, false);
    int from = -1, to = -1;
    for (int g = 0; g < t->toolPairCount; ++g) {
        if (t->toolPairs[g].object == given) from = g;
        if (t->toolPairs[g].object == other) to = g;
    }
    if (from < 0 || to < 0 || from == to) return false;
    int step = to > from ? 1 : -1;
    int next = from + step;
    bool assumed = ToolIsAssumed(given);
    // Swapping here would break the rule that assumed givens come first. If the only assumed given
    // moves down this way, one group remains and the view loses 2 lines, hence the recount below.
    if (ToolIsAssumed(t->toolPairs[next].object) != assumed) {
        // Across the group boundary the mark changes instead of the order.
        ToolSetAssumed(given, !assumed);
    } else {
        std::swap(t->toolPairs[from], t->toolPairs[next]);
    }
    Count();
    if (lines) *lines = gScript.lines;
    Redraw();
    return true;
}

// Drops the previous highlight first, so at most one match is lit by this function; passing null
// only clears. Both parts switch to the target sketch, where the highlighted objects live.
void ScriptHighlightMatch(ObjectRecord* toolObject) {
    if (gScript.highlighted) {
        SketchCurrentScope scope(gScript.target);
        gScript.highlighted->highlight &= uint8_t(~1);
        ObjInvalidate(gScript.highlighted);
        gScript.highlighted = nullptr;
    }
    if (gScript.state != ScriptStepping || !toolObject) return;
    int e = toolObject->toolGiven;
    if (e < 0 || e >= gScript.table.capacity) return;
    ObjectRecord* match = gScript.table.entries[e].object;
    if (!match) return;
    SketchCurrentScope scope(gScript.target);
    match->highlight |= 1;
    ObjInvalidate(match);
    gScript.highlighted = match;
}

void ScriptOpenProperties(ObjectRecord* toolObject) {
    if (InteractionState() & ModeToolApplication) ToolFinish(true, true, false);
    if (!gScript.tool || !toolObject) return;
    SketchCurrentScope scope(gScript.tool);
    PropsRunSheet(toolObject, PropsPageLabel, nullptr);
}

// Givens report neither a step nor editable. An object counts as a step when it has a script index
// and is not found among the givens.
void ScriptLineMenuInfo(ObjectRecord* object, bool* isStep, bool* editable) {
    *isStep = false;
    *editable = false;
    if (!object || object->toolGiven < 0 || !gScript.tool) return;
    for (int g = 0; g < gScript.tool->toolPairCount; ++g)
        if (gScript.tool->toolPairs[g].object == object) return;
    *isStep = true;
    *editable = object->production != ProdParamColor;
}

// ---- stepping --------------------------------------------------------------------------------

namespace {

// Enters stepping only when the selection matches every given. While applying, ScriptRefresh
// leaves selected as a given's index, which is below the count, so the start is refused.
bool StartStepping() {
    SketchRecord* t = gScript.tool;
    ScriptRefresh();
    if (!t || !FrontSketch || gScript.selected < t->toolPairCount || MemWarnIfLow()) return false;
    gScript.target = FrontSketch;
    SketchCurrentScope scope(gScript.target);
    if (!ToolMatchInit(&gScript.table, t, false, true)) return false;
    std::vector<ObjectRecord*> selection;
    for (ObjectRecord* o = FrontSketch->selectionHead; o && o != ObjNoLink(); o = o->nextSelected)
        selection.push_back(o); // newest first
    size_t next = 0;
    bool ok = true;
    // Both sides run backwards: the selection is newest first, so the newest object goes to the
    // last given. With a, b, c selected in that order, c is matched to given 2, b to 1 and a to 0.
    // Assumed coordinate systems take nothing from the selection.
    for (int g = t->toolPairCount - 1; g >= 0 && ok; --g) {
        ObjectRecord* given = t->toolPairs[g].object;
        ObjectRecord* o = nullptr;
        if (t->toolPairs[g].type == TypeCoordSystem && ToolIsAssumed(given)) {
            int created = 0;
            o = MarkFindCoordSystem(0, 1, &created, 0, 0);
        } else if (next < selection.size()) {
            o = selection[next++];
        }
        if (!o) {
            ok = false;
            break;
        }
        MarkSet(MarkTempScript, o, 0);
        gScript.table.entries[given->toolGiven].object = o;
        gScript.table.entries[given->toolGiven].flags = ToolMatchExisting;
    }
    // Undo the partial setup, because marks and table entries have already been written for the
    // givens handled so far.
    if (!ok) {
        MarkClearAll(MarkTempScript);
        ToolMatchFree(&gScript.table, false);
        SelClear();
        gScript.target = nullptr;
        return false;
    }
    gScript.state = ScriptStepping;
    // The search for steps begins past as many script indexes as there are givens; NextStepIndex
    // skips any that are given or already filled.
    gScript.position = t->toolPairCount;
    gScript.missingNoticeShown = false;
    gScript.lastMade = nullptr;
    return true;
}

// The next script object that is a step, from the position on.
int NextStepIndex() {
    SketchRecord* t = gScript.tool;
    for (int i = gScript.position; i < gScript.table.objects; ++i) {
        if (gScript.table.entries[i].object) continue;
        ObjectRecord* so = ToolScriptObject(t, i);
        bool given = false;
        for (int g = 0; g < t->toolPairCount && !given; ++g)
            given = t->toolPairs[g].object == so;
        if (!given) return i;
    }
    return -1;
}

// One step; false when stepping ended.
bool StepOnce(bool all) {
    SketchRecord* t = gScript.tool;
    SelClear();
    // The object of the previous step stayed visible for the user to see. If it is new and its
    // script object is hidden, it now gets flag 0x04, which tells ScriptStepFinish to hide it.
    if (gScript.lastMade &&
        !(gScript.table.entries[gScript.lastMade->toolGiven].flags & ToolMatchExisting)) {
        ObjectRecord* made = gScript.table.entries[gScript.lastMade->toolGiven].object;
        if (made && gScript.lastMade->hidden != ObjShown) {
            made->highlight |= 0x04;
            ObjInvalidate(made);
        }
    }
    int i = NextStepIndex();
    if (i < 0) return false;
    ObjectRecord* so = ToolScriptObject(t, i);
    int32_t hidden = so->hidden;
    // The script object is set to shown, and the construction context to applying, just for the
    // instantiation. Both are restored before the status is examined, so a failed step leaves the
    // tool unchanged.
    so->hidden = ObjShown;
    int32_t context = CurrentSketch->constructionContext;
    CurrentSketch->constructionContext = ToolContextApply;
    ObjectRecord* made = nullptr;
    int st = ToolInstantiateObject(&gScript.table, so, &made);
    CurrentSketch->constructionContext = context;
    so->hidden = hidden;
    if (st) {
        if (st == kToolNotDistinct)
            AlertShow(AlertStepNotDistinct, 1);
        else
            AlertShow(st == StatusNoMemory ? AlertNoMemory : st, 1);
        return false;
    }
    bool reused = gScript.table.entries[i].flags & ToolMatchExisting;
    const bool shown = gScript.table.entries[i].flags & ToolMatchShown;
    const int code = !reused ? ObjResultNew : ObjResultExisting | (shown ? ObjResultShownBit : 0);
    // Without an undo record the step does not count: its entry is emptied and position stays, so
    // the same step remains the next one.
    if (!ObjCreateUndoRecord(made, 1, code)) {
        AlertShow(AlertNoMemory, 1);
        gScript.table.entries[i].object = nullptr;
        return false;
    }
    if (!reused) {
        // A new point on a path is placed before the update, which then works from that position.
        // Reused objects already have their values and skip this block.
        if (made->production == ProdPointOnPath) PathOpPlacePoint(ObjParent(made, 0), made);
        ObjUpdate(made, nullptr, 1);
        ObjInvalidate(made);
    }
    // A made object may be undefined for the present positions. It still counts as a step, but is
    // not selected, and the notice appears once per stepping run.
    if (made->exists) {
        if (!all || gScript.table.objects < kBatchFrom) SelAdd(made);
    } else if (!gScript.missingNoticeShown) {
        gScript.missingNoticeShown = true;
        AlertShow(AlertStepObjectMissing, 1);
    }
    MarkSet(MarkTempScript, made, 0);
    gScript.lastMade = so;
    gScript.position = i + 1;
    (void)kAlertStrings;
    (void)kAlertStepTitle;
    (void)kAlertStepDelete;
    (void)kAlertStepMissing;
    return true;
}

// Scrolls the bar to the line of the object at position, which is the step to come; with none left
// it shows the last line.
void RedrawStep() {
    ++gScript.redraws;
    PortFlushSketchUpdate(false);
    int line = 0;
    if (ObjectRecord* so = ToolScriptObject(gScript.tool, gScript.position))
        line = ScriptLineOf(so);
    PortScriptBarUpdate(line ? line : gScript.lines);
    PortScriptBarRefreshStep();
}

struct FinishTask {
    IdleTask task;
    PortDeadline deadline = 0;
};
FinishTask gFinish;

// Finishes when the deadline has passed or the caller asks for it at once; until then it returns 1
// and reports the deadline it is waiting for.
int FinishTaskStep(IdleTask*, int finish) {
    if (!finish && !PortDeadlinePassed(gFinish.deadline)) {
        IdleNoteWaiting(gFinish.deadline);
        return 1;
    }
    ScriptStepFinish(true, true, true);
    return 0;
}

} // namespace

// Starts stepping if needed, then makes one step or runs through all. A single step returns with
// the state still stepping, so the next call continues from position; an interrupted or failed run
// can be resumed the same way.
void ScriptStepCommand(int all) {
    if (!gScript.tool) return;
    if (gScript.state != ScriptStepping) {
        if (!StartStepping()) return;
    }
    SketchCurrentScope scope(gScript.target);
    gScript.redraws = 0;
    int done = 0, batch = 1, inBatch = 0;
    bool going = true;
    while (going) {
        going = StepOnce(all != 0);
        if (!going) break;
        ++done;
        bool more = NextStepIndex() >= 0;
        if (!all) {
            RedrawStep();
            if (!more) break;
            return;
        }
        // From the hundredth step on the redraws come in batches that grow by one.
        if (done < kBatchFrom) {
            RedrawStep();
        } else if (++inBatch >= batch || !more) {
            RedrawStep();
            inBatch = 0;
            ++batch;
        }
        if (!more) break;
        if (PortUserInterrupted(PortInterruptEscape | PortInterruptMouseClick)) return;
    }
    if (NextStepIndex() < 0) {
        // The last step stays on screen a moment before stepping finishes; the sketch keeps
        // running meanwhile.
        PortSetDeadline(&gFinish.deadline, 300);
        IdleTaskAdd(&gFinish.task, FinishTaskStep, 0);
    }
}

int ScriptStepPosition() { return gScript.position; }
int ScriptStepRedraws() { return gScript.redraws; }
bool ScriptIsStepping() { return gScript.state == ScriptStepping; }

void ScriptStepFinish(bool hide, bool select, bool rebuild) {
    // Done before the state check, so a pending delayed finish is dropped even when stepping has
    // already ended.
    IdleTaskRemove(&gFinish.task);
    if (gScript.state != ScriptStepping) return;
    SketchCurrentScope scope(gScript.target);
    // Must come before the table is freed and target cleared, since removing the highlight needs
    // the target sketch.
    ScriptHighlightMatch(nullptr);
    if (select) SelClear();
    SketchRecord* t = gScript.tool;
    std::vector<ObjectRecord*> toHide;
    for (int i = t->toolPairCount; i < gScript.table.objects; ++i) {
        ObjectRecord* o = gScript.table.entries[i].object;
        if (o && (o->highlight & 0x04) && MarkTestBit(MarkTempScript, o)) toHide.push_back(o);
    }
    // The last object has not been flagged yet, because StepOnce flags an object only when the
    // following step begins; it is added here by the same test.
    ObjectRecord* last = nullptr;
    if (gScript.lastMade &&
        !(gScript.table.entries[gScript.lastMade->toolGiven].flags & ToolMatchExisting) &&
        gScript.lastMade->hidden != ObjShown)
        last = gScript.table.entries[gScript.lastMade->toolGiven].object;
    if (last && std::find(toHide.begin(), toHide.end(), last) == toHide.end())
        toHide.push_back(last);
    if (hide && !toHide.empty()) {
        for (ObjectRecord* o : toHide) {
            o->highlight &= uint8_t(~0x04);
            SelRemove(o);
            ObjSetHidden(o, ObjHiddenByUser, 0);
            ObjInvalidate(o);
        }
    }
    if (select) {
        int n = 0;
        ObjectRecord* const* script = ToolScriptObjects(t, &n);
        // Runs after the hiding above so that hidden helpers stay out. The result selects only
        // existing, selectable objects that are shown in both the target and the script.
        for (int i = gScript.table.objects - 1; i >= t->toolPairCount; --i) {
            ObjectRecord* o = gScript.table.entries[i].object;
            ObjectRecord* so = i < n ? script[i] : nullptr;
            if (o && o->exists && o->hidden == ObjShown && o->arrowSelectable && so &&
                so->hidden == ObjShown)
                SelAdd(o);
        }
    }
    // Clears the flag on objects that were not hidden, for example when hide is false, while the
    // table can still reach them.
    for (int i = 0; i < gScript.table.capacity; ++i)
        if (ObjectRecord* o = gScript.table.entries[i].object) o->highlight &= uint8_t(~0x04);
    MarkClearAll(MarkTempScript);
    ToolMatchFree(&gScript.table, rebuild);
    // State and target are reset before the refresh, which does nothing outside idle. The new
    // selection is matched at once, so the tool can be ready for another application.
    gScript.state = ScriptIdle;
    gScript.position = 0;
    gScript.lastMade = nullptr;
    SketchRecord* target = gScript.target;
    gScript.target = nullptr;
    PortScriptBarUpdate(1);
    if (target == FrontSketch) ScriptRefresh();
    Redraw();
}

// Outside stepping it answers true. While stepping, a change of 0 is accepted and entries from
// position on that hold the object are emptied, so those steps can be made again; other changes
// get false.
bool ScriptStepObjectChanged(ObjectRecord* object, int change) {
    if (gScript.state != ScriptStepping) return true;
    if (change == 0) {
        for (int i = gScript.position; i < gScript.table.capacity; ++i)
            if (gScript.table.entries[i].object == object)
                gScript.table.entries[i].object = nullptr;
        return true;
    }
    return false;
}

// Returns false when the user declines. On agreement stepping finishes without clearing or
// rebuilding the selection, though objects that get hidden still leave it.
bool ScriptStepWarnDelete() {
    if (gScript.state != ScriptStepping) return true;
    if (!AlertAsk(AlertStepDeleteWarning, 0, 0)) return false;
    ScriptStepFinish(true, false, true);
    return true;
}

void ScriptStepEnd() {
    if (gScript.state == ScriptStepping) ScriptStepFinish(true, true, true);
}

void ScriptSelectGiven(int given, bool pointLike) {
    ScriptSelectLine(gScript.tool, given, pointLike);
}

// Registers only the comment hook, through which core code can have the text in the script bar
// stored.
void ScriptViewInstall() { CoreHooksTable.storeComment = ScriptStoreComment; }
