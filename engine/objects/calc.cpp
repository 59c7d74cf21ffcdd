/*
 * Gives objects built on an expression their value or text: calculations and parameters yield a
 * number, functions a displayed definition. A creation record, started empty or read from stored
 * bytes, brings the token string; CalcInit takes the tokens over, compiles them, and relinks the
 * object to the parents the compiler numbered. From then on CalcCompute evaluates the compiled
 * code, while functions go through CalcRefreshDisplay, which builds their text once. CalcTransfer
 * carries the same data between objects, creation records and the file forms. CalcRegister must
 * have filled the kind, production and hook tables before the rest of the program can reach these
 * routines.
 */
#include "engine/objects/calc.h"

#include "engine/core/byte_order.h"
#include "engine/core/core_hooks.h"
#include "engine/core/descriptions.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/objects/caption.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/param_format.h"

#include <cstring>

namespace {

// The construction context of reading a tool sketch.
constexpr int kContextKeepType = 2;

bool IsCalc(const ObjectRecord* o) { return o && o->kind == KindCalc; }

int ParentCountOf(const ObjectRecord* o) {
    int n = 0;
    ObjParents(o, &n);
    return n;
}

// ---- the object operations of expressions -------------------------------------------------

bool HasValue(ObjectRecord* o) {
    // Measurements have a number, and so do calc objects of the calculation kind. A function
    // shares the calc kind but has no single value, so it answers false.
    if (!o) return false;
    if (o->kind == KindMeasure) return true;
    return IsCalc(o) && CalcDataOf(o)->expression.kind == ExprKindCalculation;
}

// Returns 1 for a usable value. When the object is undefined or does not exist the result is 0
// although out has been written; out stays untouched only when the object is of a kind without a
// value.
int ValueOf(ObjectRecord* o, double* out) {
    if (!HasValue(o)) return 0;
    // A calc object carries a measurement part too, so this one accessor serves both kinds that
    // HasValue lets through.
    const MeasureData* d = MeasureDataOf(o);
    *out = d->value;
    return d->defined && o->exists ? 1 : 0;
}

// The view borrows: its pointers lead into the object's own data and parent list, with nothing
// copied. It must not be kept across a change of either, and a write through the cache pointer
// changes the object.
bool ExpressionOf(ObjectRecord* o, ExprObjectView* out) {
    if (!IsCalc(o)) return false;
    CalcData* d = CalcDataOf(o);
    out->expression = &d->expression;
    out->code = &d->code;
    out->cache = &d->cache;
    int n = 0;
    out->parents = ObjParents(o, &n);
    out->parentCount = n;
    out->type = o->type;
    return true;
}

// The initialisers are positional, so their order must follow the struct's members. CalcRegister
// hands out the address of this table, which is why it has static lifetime.
const ExprObjectOps kOps = {HasValue, ValueOf, ExpressionOf, MeasureUnitPowers,
                            MeasureObjectLabelText};

} // namespace

// Answers from the creation record, so the expression kind is known before an object exists.
int CalcCreationForm(const void* creationRecord) {
    return static_cast<const CalcCreationRecord*>(creationRecord)->expression.kind;
}

// Objects that are not calc objects answer as plain calculations, so a caller needs no kind check
// first.
int CalcExpressionForm(ObjectRecord* o) {
    return IsCalc(o) ? CalcDataOf(o)->expression.kind : ExprKindCalculation;
}

MfsNode* CalcFormula(ObjectRecord* o, MfsNode* parent) {
    if (!IsCalc(o)) return nullptr;
    CalcData* d = CalcDataOf(o);
    // The conversion starts from the last compiled token: code of 5 tokens starts at index 4.
    // Empty code would give index -1, so it leaves here.
    if (d->code.tokenCount <= 0) return nullptr;
    int n = 0;
    ObjectRecord* const* parents = ObjParents(o, &n);
    return MfsFromExpression(&d->code, d->code.tokenCount - 1, parent, d->expression.kind, parents,
                             n, 0);
}

// Free calculations and parameters have no production compute of their own: their value and
// text are brought up to date here.
int CalcComputeValue(ObjectRecord* o, ObjectRecord* const* parents) {
    if (ExprKindIsFunction(CalcDataOf(o)->expression.kind)) return CalcRefreshDisplay(o, parents);
    const int status = CalcCompute(o, parents);
    if (o->production == ProdIndependent && !ObjCanSkipCompute(o)) MeasureUpdateText(o);
    return status;
}

// The powers were worked out when the expression was compiled and are only copied here. On false
// the three outputs are left as they were.
bool CalcDimensions(ObjectRecord* o, int* distance, int* angle, int* error) {
    if (!IsCalc(o)) return false;
    const ExprCode& c = CalcDataOf(o)->code;
    *distance = c.distancePower;
    *angle = c.anglePower;
    *error = c.dimensionError;
    return true;
}

namespace {

// The display text of functions: the label, the variable in parentheses, " = " and the
// expression.
constexpr char kFunctionTemplate[] = "<%[R<H<%0><(<%2xd0>><T' = '><%2x+0>>]>";

// ---- stored record ------------------------------------------------------------------------

struct CalcStored {
    CalcCreationRecord r{};
    MfsNode* tree = nullptr; // the measurement part's text (record side only borrows)
};

// Handheld files and document versions 1 and 2 share the short block, which has no room for the
// parameter fields; writing to it drops the range, steps and rate.
bool OldBlockForm(int docVersion, bool handheld) { return handheld || docVersion <= 2; }

// Must agree with WriteBlock, which fills the buffer without checking its size. Five tokens take 4
// + 10 = 14 bytes in the old form and 60 + 10 = 70 in the new one, where the 60 covers the block
// header and the fixed fields.
int BlockSize(int count, bool old) { return old ? 4 + 2 * count : 60 + 2 * count; }

void PutDouble(uint8_t* at, double v) { PortDoublesToFile(at, &v, 1); }
double GetDouble(const uint8_t* at) {
    double v = 0;
    PortDoublesFromFile(&v, at, 1);
    return v;
}

// Advances past the header of the chosen form, then writes the tokens as 16-bit words in the same
// way for both. The token count is itself stored in 16 bits.
void WriteBlock(uint8_t* at, const ExprTokenString& e, const ParamFields& p, bool old) {
    if (old) {
        // The old form has the kind before the count; the new form below has them the other way
        // round. ReadBlock mirrors both orders.
        LePutU16(at, uint32_t(e.kind));
        LePutU16(at + 2, uint32_t(e.count));
        at += 4;
    } else {
        BlockHeaderWrite(&at, kCalcBlockTag, kCalcBlockFixed, uint32_t(2 * e.count));
        // Clearing first gives the gaps between fields a fixed content: bytes 6 and 7, between the
        // flags and the first double, are not written otherwise.
        std::memset(at, 0, kCalcBlockFixed);
        LePutU16(at, uint32_t(e.count));
        LePutU16(at + 2, uint32_t(e.kind));
        LePutU16(at + 4, p.flags);
        PutDouble(at + 8, p.keyStep);
        PutDouble(at + 16, p.minimum);
        PutDouble(at + 24, p.maximum);
        PutDouble(at + 32, p.step);
        PutDouble(at + 40, p.rate);
        at += kCalcBlockFixed;
    }
    for (int i = 0; i < e.count; ++i)
        LePutU16(at + 2 * i, e.tokens[i]);
}

// Reads the block after the measurement part; the tokens go into a new allocation.
int ReadBlock(const uint8_t* at, int available, bool old, ExprTokenString* e, ParamFields* p) {
    int status = StatusOk;
    const uint8_t* tokens = nullptr;
    int count = 0;
    int kind = 0;
    int used = 0;
    if (old) {
        if (available < 4) return StatusDamaged;
        kind = LeGetU16(at);
        count = LeGetU16(at + 2);
        tokens = at + 4;
        // Three tokens need 4 + 6 = 10 bytes; a count that reaches past the available bytes is
        // damage, found before a token is read.
        used = 4 + 2 * count;
        if (used > available) return StatusDamaged;
    } else {
        const uint8_t *header = nullptr, *body = nullptr;
        uint32_t headerLength = 0, bodyLength = 0;
        if (BlockHeaderParse(at, uint32_t(available), kCalcBlockTag, &header, &headerLength, &body,
                             &bodyLength))
            return StatusDamaged;
        // Zeroed so that a stored header shorter than the known fields leaves the remaining ones
        // at 0 instead of reading beyond it.
        uint8_t fixed[kCalcBlockFixed] = {};
        // A longer header is still read as far as the known fields go; the status records that
        // something was left out.
        if (headerLength > kCalcBlockFixed) StatusRaise(status, StatusChunkShort);
        std::memcpy(fixed, header, headerLength < kCalcBlockFixed ? headerLength : kCalcBlockFixed);
        count = LeGetU16(fixed);
        kind = LeGetU16(fixed + 2);
        p->flags = LeGetU16(fixed + 4);
        p->keyStep = GetDouble(fixed + 8);
        p->minimum = GetDouble(fixed + 16);
        p->maximum = GetDouble(fixed + 24);
        p->step = GetDouble(fixed + 32);
        p->rate = GetDouble(fixed + 40);
        // The count comes from the header but the tokens lie in the body, so the two lengths have
        // to be checked against each other.
        if (uint32_t(2 * count) > bodyLength) return StatusDamaged;
        tokens = body;
        used = int(body - at) + 2 * count;
    }
    // Kinds above the calculation kind are unknown here, so the object is skipped. This is decided
    // before the allocation, which leaves the caller no tokens to free.
    if (kind > ExprKindCalculation) return StatusObjectsSkipped;
    if (used < available) StatusRaise(status, StatusDataLonger);
    // An empty expression still gets room for one token, so a null result can only mean that
    // memory ran out.
    auto* copy = static_cast<uint16_t*>(MemAlloc(size_t(count > 0 ? count : 1) * 2, 0));
    if (!copy) return StatusNoMemory;
    for (int i = 0; i < count; ++i)
        copy[i] = LeGetU16(tokens + 2 * i);
    e->kind = kind;
    e->count = count;
    e->tokens = copy;
    return status;
}

// Writes a measurement part and block in a version's form.
int WriteStored(StreamField* f, MfsNode* name, int x, int y, int labelMode, int precision,
                const ExprTokenString& e, const ParamFields& p, int version, bool handheld) {
    // The call without a buffer only measures the part; the same arguments are passed again below
    // to write it, so the two calls have to stay in step.
    const int part =
        MeasureRecordWriteParts(name, x, y, labelMode, precision, version, handheld, nullptr);
    if (part < 0) return StatusNoMemory;
    const bool old = OldBlockForm(version, handheld);
    const int n = part + BlockSize(e.count, old);
    // When measuring, the length alone is delivered and no buffer is made.
    if (f->mode == FieldMeasure) return TextFieldDeliver(f, nullptr, n);
    auto* bytes = static_cast<uint8_t*>(MemAlloc(size_t(n) + 1, MemZero));
    if (!bytes) return StatusNoMemory;
    MeasureRecordWriteParts(name, x, y, labelMode, precision, version, handheld, bytes);
    WriteBlock(bytes + part, e, p, old);
    const int status = TextFieldDeliver(f, bytes, n);
    MemFree(bytes);
    return status;
}

// Used for stored bytes that are not in a file. Being above 2, it selects the long block, so
// parameter fields survive a transfer in memory.
constexpr int kNativeVersion = 4;

} // namespace

// ---- kind routines ----------------------------------------------------------------------------

void CalcCreationRecordFree(CalcCreationRecord* r) {
    // Releases what the record owns but not the record itself, which may be a local variable as in
    // CalcTransfer.
    if (!r) return;
    MemFree(r->expression.tokens);
    r->expression.tokens = nullptr;
    r->expression.count = 0;
    MeasureInit(nullptr, &r->text);
}

int CalcInit(ObjectRecord* object, void* creationRecord) {
    auto* r = static_cast<CalcCreationRecord*>(creationRecord);
    // Without an object the call means that creation was given up: the record's contents are
    // released and that counts as success.
    if (!object) {
        CalcCreationRecordFree(r);
        return 1;
    }
    if (!r) return 0;
    CalcData* d = CalcDataOf(object);
    // The tokens change owner here. The record's pointer is cleared at once so that freeing the
    // record later cannot release them twice; on the failures below they stay with the object.
    d->expression = r->expression;
    r->expression.tokens = nullptr;
    r->expression.count = 0;
    d->param = r->param;
    // The object holds empty code until compiling and linking have both succeeded, so an early
    // return leaves nothing half built in it.
    d->code = ExprCode{};
    d->cache = ExprCallCache{};
    d->displayBuilt = d->building = 0;

    // The compiler merges repeated parents (and the derivative's own function) into one entry
    // and numbers them by first use: its used list becomes the object's parents.
    int n = 0;
    ObjectRecord* const* given = ObjParents(object, &n);
    ObjectRecord** parents = nullptr;
    if (n > 0) {
        // The compiler gets a working copy, and the object's own list stays as given until the new
        // one is ready to replace it.
        parents = static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * size_t(n), 0));
        if (!parents) {
            MeasureInit(nullptr, &r->text);
            return 0;
        }
        std::memcpy(parents, given, sizeof(ObjectRecord*) * size_t(n));
    }
    // A derivative has the function it differentiates as its first parent; other productions pass
    // null to the compiler.
    ObjectRecord* self = object->production == ProdDerivative && n > 0 ? parents[0] : nullptr;
    // The parents' types admit any value first; a derivative differentiates a function.
    if (self &&
        (self->kind != KindCalc || !ExprKindIsFunction(CalcDataOf(self)->expression.kind))) {
        MemFree(parents);
        MeasureInit(nullptr, &r->text);
        return 0;
    }
    ExprCode code;
    ExprParentList used;
    int errorPos = 0;
    const int rc = ExprCompile(&d->expression, parents, n, self, &code, &used, &errorPos);
    MemFree(parents);
    if (rc != ExprOk) {
        ExprParentListFree(&used);
        MeasureInit(nullptr, &r->text);
        return 0;
    }
    // The list must keep the compiler's order, because the compiled code finds its parents by
    // position when CalcCompute evaluates it. Parents A, B, A, used in that order, become the list
    // A, B. If none are used the list stays 0 and the object ends up without parents.
    PtrList list = 0;
    if (used.count > 0) {
        if (!PtrListNew(used.count, used.count, &list)) {
            ExprCodeFree(&code);
            ExprParentListFree(&used);
            MeasureInit(nullptr, &r->text);
            return 0;
        }
        for (int i = 0; i < used.count; ++i)
            PtrListItems(list)[i] = used.items[i];
    }
    ExprParentListFree(&used);
    // The old parents are unlinked while the object's list still names them; freeing the list
    // first would lose them.
    ObjUnlinkFromParents(object);
    PtrListFree(&object->parents);
    if (!ObjLinkToParents(object, list)) {
        // The code still belongs to this routine here, so it has to be freed by hand; it passes to
        // the object only after linking has succeeded.
        ExprCodeFree(&code);
        MeasureInit(nullptr, &r->text);
        return 0;
    }
    // An expression of constants alone, such as 2 + 3, has no parents left and becomes a free
    // object, which CalcComputeValue then treats as one. A derivative keeps its production.
    if (!object->parents && object->production != ProdDerivative)
        object->production = ProdIndependent;
    d->code = code;
    if (d->expression.kind == ExprKindCalculation) {
        // Values read into a tool keep the types they were stored with: the tool's givens and
        // steps are matched by type when it is applied.
        const bool keep = CurrentSketch && CurrentSketch->constructionContext == kContextKeepType;
        // Has to come after the code is stored in the object, since the type is derived from the
        // powers in it.
        if (!keep) CalcSetMeasureType(object);
        // A key step of 0 means that no range came with the record, as the old block form stores
        // none, so the defaults are filled in.
        if (ParamIsParameterType(object) && d->param.keyStep == 0) ParamDefaultRange(object);
    }
    if (!MeasureInit(object, &r->text)) return 0;
    // A free value depends on nothing: it has its value and text at once, also where it is
    // never recomputed (the givens of a tool).
    if (object->production == ProdIndependent) CalcComputeValue(object, nullptr);
    return 1;
}

// Releases the three things CalcInit gave the object: its text, the token string and the compiled
// code. The fields are emptied afterwards so that no freed pointer stays behind.
void CalcFree(ObjectRecord* object) {
    CalcData* d = CalcDataOf(object);
    MeasureFree(object);
    MemFree(d->expression.tokens);
    d->expression.tokens = nullptr;
    d->expression.count = 0;
    ExprCodeFree(&d->code);
    d->code = ExprCode{};
}

// Copies the computed state alone; expression, code and text are left as the target has them. If
// the source does not exist, the target keeps its old value and defined flag.
void CalcCopyState(ObjectRecord* target, const ObjectRecord* source) {
    target->exists = source->exists;
    if (!source->exists) return;
    const MeasureData* s = MeasureDataOf(const_cast<ObjectRecord*>(source));
    MeasureData* t = MeasureDataOf(target);
    t->defined = s->defined;
    t->value = s->value;
}

// Compares the kind and the tokens, not the parents. Two objects with equal tokens over different
// parents match here, so a caller that cares has to compare the parents as well.
bool CalcSameExpression(void* creationRecord, const ObjectRecord* object) {
    if (!IsCalc(object) || !creationRecord) return false;
    const auto* r = static_cast<const CalcCreationRecord*>(creationRecord);
    const CalcData* d = CalcDataOf(const_cast<ObjectRecord*>(object));
    if (r->expression.kind != d->expression.kind || r->expression.count != d->expression.count)
        return false;
    // Empty strings are equal without looking at the pointers, which may be null then. The length
    // is in bytes, two for each token.
    return r->expression.count == 0 || std::memcmp(r->expression.tokens, d->expression.tokens,
                                                   size_t(r->expression.count) * 2) == 0;
}

int CalcCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    CalcData* d = CalcDataOf(object);
    double v = 0;
    // The parent count is taken from the object, so the array passed in must match the object's
    // own list; null will do for an object without parents, as CalcInit passes it. A failed
    // evaluation is no error status: it shows as defined 0 with value 0.
    const int ok =
        d->code.tokenCount > 0 ? ExprEvaluate(&d->code, parents, ParentCountOf(object), &v) : 0;
    d->measure.value = ok ? v : 0;
    d->measure.defined = ok;
    return StatusOk;
}

int CalcRefreshDisplay(ObjectRecord* object, ObjectRecord* const*) {
    CalcData* d = CalcDataOf(object);
    // Emptied on every refresh, even when the text is already built, because stored call results
    // may rest on parent values that have changed.
    d->cache.filled = 0;
    // The text is built once. The building flag stops a nested call, arriving while the tree is
    // parsed or laid out, from starting a second build.
    if (!d->displayBuilt && !d->building) {
        d->building = 1;
        MfsObjectContext context;
        MfsObjectContextInit(&context, object, MfsPlaceholderExpand);
        MfsNode* tree = nullptr;
        const int r = MfsParseTemplate(kFunctionTemplate, int(sizeof kFunctionTemplate - 1),
                                       &context.parse, nullptr, &tree);
        // A partly parsed template is accepted as long as it gave a tree. The old tree is freed
        // just before it is replaced; on failure it stays and displayBuilt remains 0, so the next
        // refresh tries again.
        if (r <= MfsParsePartial && tree) {
            MfsNodeFree(d->measure.text.tree);
            d->measure.text.tree = tree;
            d->displayBuilt = 1;
        } else {
            MfsNodeFree(tree);
        }
        ObjRelayoutText(object, 0);
        d->building = 0;
    }
    return StatusOk;
}

// Derives the type from the powers the compiler found: angle 1 and distance 0 is an angle,
// distance 1 and angle 0 a distance, distance 2 and angle 0 an area. Other combinations, and
// expressions with a dimension error, keep the general type. Literals get the parameter types,
// except for an area, which has a measurement type alone.
void CalcSetMeasureType(ObjectRecord* object) {
    CalcData* d = CalcDataOf(object);
    const bool literal = ParamIsLiteral(object);
    int type = literal ? TypeParameter : TypeScalarMeasure;
    const ExprCode& c = d->code;
    if (!c.dimensionError) {
        if (c.anglePower == 1 && c.distancePower == 0)
            type = literal ? TypeAngleParameter : TypeAngleMeasure;
        else if (c.distancePower == 1 && c.anglePower == 0)
            type = literal ? TypeDistanceParameter : TypeDistanceMeasure;
        else if (c.distancePower == 2 && c.anglePower == 0)
            type = TypeAreaMeasure;
    }
    object->type = type;
}

int CalcInitExpression(CalcCreationRecord* record, int expressionKind) {
    *record = CalcCreationRecord{};
    // A new expression is the single digit 0, so it is never empty. The tokens enter the record
    // only at the end, which is why a failure before that frees them here.
    auto* tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t), 0));
    if (!tokens) return 0;
    tokens[0] = TokDigit0;
    const int cls =
        expressionKind == ExprKindCalculation ? MeasureClassCalculation : MeasureClassFunction;
    if (!MeasureDefaultTextPos(&record->text, cls)) {
        MemFree(tokens);
        return 0;
    }
    record->text.labelMode = MeasureLabelObject;
    record->expression.kind = expressionKind;
    record->expression.count = 1;
    record->expression.tokens = tokens;
    return 1;
}

// Writes a live object directly. Other sources are first read into a temporary creation record,
// which is then either handed over or written again in the destination's form; converting between
// document versions works through that second route.
int CalcTransfer(StreamField* f) {
    const StreamFieldSide& src = f->source;
    StreamFieldSide& dst = f->destination;
    if (src.form == FieldFormRecord) {
        // The two record sides differ: a source record is the object itself, while a destination
        // record is a CalcCreationRecord for CalcInit.
        auto* o = static_cast<ObjectRecord*>(StreamFieldItemAddress(&src, 0));
        if (!o) return StatusPlatformFailure;
        CalcData* d = CalcDataOf(o);
        const bool toFile = dst.form == FieldFormFile;
        return WriteStored(f, d->measure.customName, o->bounds.left, o->bounds.top,
                           d->measure.labelMode, d->measure.precision, d->expression, d->param,
                           toFile ? dst.version.docVersion : kNativeVersion,
                           toFile && StreamFieldIsHandheld(f));
    }
    const bool fromFile = src.form == FieldFormFile;
    const int version = fromFile ? src.version.docVersion : kNativeVersion;
    const bool handheld = fromFile && StreamFieldIsHandheld(f);
    int end = 0;
    // Finds where the measurement part ends, which is where the expression block begins.
    int status = MeasureSerializedSize(src.cursor, src.length, fromFile, version, handheld, &end);
    if (status) return status;
    CalcCreationRecord r{};
    status = MeasureRecordRead(src.cursor, end, version, handheld, &r.text);
    if (!status)
        status = ReadBlock(src.cursor + end, src.length - end, OldBlockForm(version, handheld),
                           &r.expression, &r.param);
    // A skipped object is tested separately because no tokens were read for it. Milder statuses,
    // such as data longer than expected, go on and are returned with the result.
    if (StatusIsFatal(status) || status == StatusObjectsSkipped) {
        CalcCreationRecordFree(&r);
        return status;
    }
    int result = status;
    // File data does not take this branch even when the destination is a record: it falls through
    // and is written in the native form.
    if (dst.form == FieldFormRecord && !fromFile) {
        if (f->mode == FieldMeasure) {
            // Measuring needs the size alone, and nobody takes the contents over, so they are
            // released here.
            CalcCreationRecordFree(&r);
            dst.length = sizeof(CalcCreationRecord);
            return result;
        }
        // As for measurements: the object's style chunk comes later.
        std::memcpy(r.text.style.attr, PrefsGlobal().textStyles[TextClassCaption],
                    sizeof r.text.style.attr);
        auto* out = static_cast<CalcCreationRecord*>(StreamFieldItemAddress(&dst, 0));
        if (!out) {
            CalcCreationRecordFree(&r);
            return StatusPlatformFailure;
        }
        *out = r; // the creation record owns the trees and tokens now
        return result;
    }
    const int outVersion = dst.form == FieldFormFile ? dst.version.docVersion : kNativeVersion;
    const bool outHandheld = dst.form == FieldFormFile && StreamFieldIsHandheld(f);
    // The write's status is merged into the one from reading, so a remark made while reading is
    // not lost.
    StatusRaise(result,
                WriteStored(f, r.text.customName, r.text.x, r.text.y, r.text.labelMode,
                            r.text.precision, r.expression, r.param, outVersion, outHandheld));
    CalcCreationRecordFree(&r);
    return result;
}

namespace {} // namespace

// On success the caller owns both the allocation and its contents. CalcCreationRecordFree covers
// only the contents, so the record needs its own MemFree. On failure initData is not set.
int CalcNewEmptyRecord(int expressionKind, void** initData) {
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    if (!r) return StatusNoMemory;
    if (!CalcInitExpression(r, expressionKind)) {
        MemFree(r);
        return StatusNoMemory;
    }
    *initData = r;
    return StatusOk;
}

namespace {

void HookSetValueLabelMode(ObjectRecord* o, int mode) {
    if (IsCalc(o)) MeasureDataOf(o)->labelMode = mode;
}

bool SameExpressionHook(void* initData, const ObjectRecord* candidate) {
    return CalcSameExpression(initData, candidate);
}

} // namespace

bool ParamIsParameter(const ObjectRecord* o) { return IsCalc(o) && ParamIsParameterType(o); }
// The object and what hangs on it are updated only when ParamSetValue reports success.
void ParamSetValueUpdating(ObjectRecord* o, double value) {
    if (ParamSetValue(o, value, false)) ObjUpdate(o, nullptr, 1);
}

// ---- what functions offer to merged texts and tables ----------------------------------------

namespace {
int FunctionAlways(ObjectRecord*) { return 1; }
int FunctionFormatCount(ObjectRecord*) { return 3; }
void FunctionFormatInfo(ObjectRecord*, int, int* followsValue, int* followsNames) {
    *followsValue = 0;
    *followsNames = 1;
}
// Form 2 is the label alone; the others the definition as displayed.
MfsNode* FunctionFormatText(ObjectRecord* object, int form, int* recompose, int* flatten,
                            int* ownStyle, MfsStyle* style, int* isCopy) {
    // Form 0 is recomposed from the object's tree, form 1 shows that tree in its own style, and
    // form 2 is recomposed from a label made for the caller.
    const bool label = form == 2;
    *recompose = form == 0 || label;
    *flatten = 0;
    *ownStyle = !*recompose;
    *isCopy = label;
    std::memcpy(style->attr, ObjTextStyle(object), sizeof style->attr);
    if (label) return MfsObjectLabel(object, nullptr, -1, 0);
    // This tree still belongs to the object, as isCopy 0 says: the caller must not free it, and
    // CalcRefreshDisplay may replace it.
    return CalcDataOf(object)->measure.text.tree;
}
const TextProvider kFunctionFormats = {FunctionAlways, FunctionFormatCount, FunctionFormatInfo,
                                       FunctionFormatText};
} // namespace

// The expression kind decides: calculations offer the same formats as measurements, functions
// their own three.
const TextProvider* CalcTextProviders(const ObjectRecord* object) {
    if (!IsCalc(object)) return nullptr;
    const int kind = CalcDataOf(const_cast<ObjectRecord*>(object))->expression.kind;
    return kind == ExprKindCalculation ? MeasureLabelFormats() : &kFunctionFormats;
}

// False also covers an undefined or non-existing object; value may have been overwritten even
// then, so it counts only on true.
bool CalcObjectValue(const ObjectRecord* object, double* value) {
    return ValueOf(const_cast<ObjectRecord*>(object), value) == 1;
}

void CalcRegister() {
    ObjSetKindDataSize(KindCalc, sizeof(CalcData));
    KindRoutines k;
    k.init = CalcInit;
    k.destroy = CalcFree;
    k.copyState = CalcCopyState;
    k.record = CalcTransfer;
    k.textProvider = CalcTextProviders;
    k.textInterface = &TextKindInterfaceTable;
    k.printDraw = TextObjPrintDraw;
    k.textAfterPrint = TextObjRelayoutAfterPrint;
    KindRegister(KindCalc, k);

    ProductionRoutines calc;
    calc.compute = MeasureCompute;
    ProductionRegister(ProdCalculation, calc);
    ProductionRoutines function;
    function.compute = CalcRefreshDisplay;
    ProductionRegister(ProdFunction, function);
    // Derivatives share the function's routines, so a recompute refreshes their text and drops
    // cached calls; no number is computed for them.
    ProductionRegister(ProdDerivative, function);

    CoreHooksTable.calcInitExpression = CalcNewEmptyRecord;
    CoreHooksTable.setValueLabelMode = HookSetValueLabelMode;
    CoreHooksTable.sameExpression = SameExpressionHook;
    CoreHooksTable.paramIsParameter = ParamIsParameter;
    CoreHooksTable.paramGetValue = ParamGetValue;
    CoreHooksTable.paramSetValue = ParamSetValueUpdating;
    // The hook takes the buffer before the size, ExprToText the size before the buffer.
    CoreHooksTable.expressionText = [](ObjectRecord* o, char* buffer, int size) {
        return ExprToText(o, size, buffer, false);
    };
    // Answers the expression kind as a number, or 0 for an object that has no expression.
    CoreHooksTable.functionVariable = [](ObjectRecord* o) {
        ExprObjectView view;
        return kOps.expression && kOps.expression(o, &view) && view.expression
                   ? int(view.expression->kind)
                   : 0;
    };
    // Narrower than HasValue: a plain measurement answers false here.
    CoreHooksTable.calcHasValueKind = [](ObjectRecord* o) {
        return IsCalc(o) && CalcDataOf(o)->expression.kind == ExprKindCalculation;
    };
    ExprSetObjectOps(&kOps);
}
