// Every production that can be built today, built on the engine as start-up assembles it, saved
// as a file in the native and the handheld form and opened again: the same objects with the same
// stored bytes and geometry come back.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/document_tools.h"
#include "engine/core/kind_table.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/interaction/buttons.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/arc.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/circle.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/deriv.h"
#include "engine/objects/iteration.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/merge_text.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"
#include "engine/objects/text_kinds.h"
#include "tests/core/document_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace doctest;

namespace {

// Productions whose parents are of kinds that do not exist yet: they get their recipes with
// those kinds.
const std::set<int> kWaitingForParentKinds = {
    ProdMeasurePerimeter, ProdMeasureAbscissa,      ProdMeasureOrdinate,   ProdPlotValuesXY,
    ProdPlotValuesPolar,  ProdMeasureCoordDistance, ProdMeasureCoordSlope,
};

// What an object is, as the file must give it back: parents as positions in the list. Tools
// keep no geometry: their steps are not computed.
std::string Describe(SketchRecord* s, bool geometry = true) {
    SketchCurrentScope scope(s);
    std::map<const ObjectRecord*, int> index;
    int n = 0;
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        index[o] = n++;
    std::ostringstream out;
    out.precision(17);
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        out << ProductionTable[o->production].name << " kind " << o->kind << " type " << o->type
            << " exists " << int(geometry ? o->exists : 1) << " hidden " << int(o->hidden)
            << " colour " << o->colour << " parents";
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        for (int k = 0; k < count; ++k)
            out << ' ' << index.at(parents[k]);
        int bytes = 0;
        const auto* params = static_cast<const uint8_t*>(ObjParamBytes(o, &bytes));
        out << " params";
        for (int k = 0; k < bytes && k < 16; ++k)
            out << ' ' << int(params[k]);
        if (o->label.level >= 3) out << " label " << LabelOf(o) << " shown " << int(o->label.shown);
        if (ObjTextStyleWanted(o)) {
            // What the object draws its text in, as the file keeps it.
            out << " style";
            const int16_t* style = ObjStoredTextStyle(o);
            for (int i = 0; i < 11; ++i)
                out << ' ' << style[i];
        }
        if (o->exists && geometry) {
            switch (o->kind) {
            case KindPoint:
                out << " at " << PointPosition(o).x << ',' << PointPosition(o).y;
                break;
            case KindStraight:
            case KindAxis: {
                const LineRecord& l = StraightDataOf(o)->line;
                out << " line " << l.x0 << ',' << l.y0 << ',' << l.x1 << ',' << l.y1;
                if (o->kind == KindAxis) {
                    const auto* a = static_cast<const AxisData*>(ObjKindData(o));
                    out << " unit " << a->unit << " horizontal " << a->horizontal;
                }
                break;
            }
            case KindCircle:
            case KindCircleInterior: {
                const CircleData* c = CircleDataOf(o);
                out << " circle " << c->cx << ',' << c->cy << ',' << c->r;
                break;
            }
            case KindArc:
            case KindArcInterior: {
                const ArcData* a = ArcDataOf(o);
                out << " arc " << a->cx << ',' << a->cy << ',' << a->r << ',' << a->startAngle
                    << ',' << a->endAngle << ',' << a->circular;
                break;
            }
            case KindPolygon: {
                const PolygonData* g = PolygonDataOf(o);
                out << " polygon";
                for (int k = 0; k < g->count; ++k)
                    out << ' ' << g->vertices[k].x << ',' << g->vertices[k].y;
                break;
            }
            case KindCoordSystem: {
                const CoordSystemData* g = CoordSystemDataOf(o);
                out << " system " << g->originX << ',' << g->originY << ',' << g->unitX << ','
                    << g->unitY << ',' << g->spacingX << ',' << g->spacingY << ',' << g->form;
                break;
            }
            case KindSampledCurve: {
                const SampledCurveData* c = CurveDataOf(o);
                out << " curve " << c->r.start << ',' << c->r.end << ',' << c->r.count << ','
                    << c->r.form << ',' << c->r.endKind << ',' << c->r.discrete;
                break;
            }
            case KindButton: {
                const ActionButton* b = ButtonDataOf(o);
                out << " button " << b->action << ' ' << b->setting << ' ' << b->secondSetting
                    << ' ' << b->reserved << ' ' << b->pageId << " url " << (b->url ? b->url : "-");
                break;
            }
            case KindMeasure:
                out << " value " << MeasureDataOf(o)->defined << ' ' << MeasureDataOf(o)->value;
                break;
            case KindCalc: {
                const CalcData* c = CalcDataOf(o);
                out << " value " << c->measure.defined << ' ' << c->measure.value << " expr "
                    << c->expression.kind;
                for (int k = 0; k < c->expression.count; ++k)
                    out << ' ' << c->expression.tokens[k];
                out << " range " << c->param.flags << ' ' << c->param.minimum << ' '
                    << c->param.maximum << ' ' << c->param.step << ' ' << c->param.rate << ' '
                    << c->param.keyStep;
                break;
            }
            default:
                break;
            }
        }
        if (KindTable[o->kind].textLike && geometry)
            out << " bounds " << o->bounds.left << ',' << o->bounds.top << ',' << o->bounds.right
                << ',' << o->bounds.bottom;
        out << '\n';
    }
    return out.str();
}

// Recomputes in construction order, as a view's first update does.
void Recompute(SketchRecord* s) {
    SketchCurrentScope scope(s);
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        ObjUpdate(o, nullptr, 1);
}

class ProductionRoundTrip : public DocumentTest {
protected:
    ObjectRecord* Caption() {
        ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
        int16_t code = -1;
        ObjectRecord* o = ObjCreateFull(spec, nullptr, 0, 0, nullptr, &code, 0);
        EXPECT_NE(o, nullptr);
        // Laid out as the text tool does once a caption is made.
        if (o) {
            ObjUpdate(o, nullptr, 1);
            ObjRelayoutText(o, 0);
        }
        return o;
    }

    // A creation record of a kind-11 object (kept by the fixture, its contents taken over).
    CalcCreationRecord* CalcRecord(std::initializer_list<uint16_t> tokens, int kind) {
        records.emplace_back();
        CalcCreationRecord* r = &records.back();
        EXPECT_EQ(CalcInitExpression(r, kind), 1);
        MemFree(r->expression.tokens);
        r->expression.count = int(tokens.size());
        r->expression.tokens = static_cast<uint16_t*>(MemAlloc(2 * tokens.size() + 2, 0));
        int i = 0;
        for (uint16_t t : tokens)
            r->expression.tokens[i++] = t;
        return r;
    }
    std::list<CalcCreationRecord> records;

    ObjectRecord* Build(int production, std::initializer_list<ObjectRecord*> parents,
                        PtrList params = 0, void* init = nullptr) {
        built.insert(production);
        return Make(production, parents, params, init);
    }

    // One object of every production that has its routines, on parents of the kinds that
    // exist, with labels, styles and a hidden object among them.
    void BuildEveryProduction(SketchRecord* into, bool withValues = true) {
        SketchCurrentScope scope(into);
        if (withValues) built = {ProdIndependent};
        ObjectRecord* p = Free(100, 100);
        ObjectRecord* q = Free(300, 140);
        ObjectRecord* r = Free(180, 320);
        ObjectRecord* t = Free(420, 260);
        SetLabel(p, "P", 1);
        // A label not shown keeps a style of its own.
        int16_t* style = ObjTextStyleForWrite(q);
        style[1] = 20;
        style[2] = 1;
        ObjectRecord* pq = Build(ProdSegment, {p, q});
        ObjectRecord* line = Build(ProdLine, {q, r});
        ObjectRecord* ray = Build(ProdRay, {r, p});
        Build(ProdMidpoint, {pq});
        Build(ProdPerpendicular, {t, pq});
        Build(ProdParallel, {t, line});
        Build(ProdAngleBisector, {p, q, r});
        Build(ProdIntersectStraights, {pq, line});
        ObjectRecord* circle = Build(ProdCircleByPoint, {p, r});
        SetLabel(circle, "c1", 0);
        Build(ProdCircleByRadius, {t, pq});
        ObjectRecord* interior = Build(ProdCircleInterior, {circle});
        Build(ProdIntersectStraightCurve1, {line, circle});
        Build(ProdIntersectStraightCurve2, {line, circle});
        ObjectRecord* other = Build(ProdCircleByPoint, {q, t});
        Build(ProdIntersectCurves1, {circle, other});
        Build(ProdIntersectCurves2, {circle, other});
        ObjectRecord* onSegment = Build(ProdPointOnPath, {pq}, Reals({0.25}));
        ObjectRecord* onCircle = Build(ProdPointOnPath, {circle}, Reals({0.6, 0.8}));
        Build(ProdPointOnPath, {ray}, Reals({1.5}));
        onCircle->hidden = ObjHiddenByUser;
        ObjectRecord* arc = Build(ProdArcThroughPoints, {p, t, q});
        Build(ProdArcOnCircle, {circle, onCircle, onSegment});
        Build(ProdArcByCenter, {q, t, p});
        Build(ProdArcSector, {arc});
        Build(ProdArcSegment, {arc});
        ObjectRecord* onArc = Build(ProdPointOnPath, {arc}, Reals({0.5}));

        Build(ProdMeasureLength, {pq});
        ObjectRecord* distance = Build(ProdMeasureDistance, {p, t});
        Build(ProdMeasurePerpDistance, {r, pq});
        Build(ProdMeasureCircumference, {circle});
        ObjectRecord* angle = Build(ProdMeasureAngle, {p, q, r});
        Build(ProdMeasureArea, {interior});
        Build(ProdMeasureArcAngle, {arc});
        Build(ProdMeasureArcLength, {arc});
        Build(ProdMeasureSlope, {line});
        Build(ProdMeasureRadius, {circle});
        ObjectRecord* qt = Build(ProdSegment, {q, t});
        ObjectRecord* ratio = Build(ProdMeasureRatio, {pq, qt});
        // Objects driven by measured values.
        Build(ProdCircleByRadius, {onArc, distance});

        // Images under every transformation, with fixed blocks in pixels and radians (unit 0).
        const double s = -std::sin(0.5), c = std::cos(0.5);
        Build(ProdTranslateByVector, {t, p, q});
        Build(ProdTranslateXYFixed, {t}, Reals({30, 30, 0, -20, -20, 0}));
        Build(ProdTranslateXFixedYValue, {pq, distance}, Reals({25, 25, 0}));
        Build(ProdTranslateXValueYFixed, {t, distance}, Reals({15, 15, 0}));
        Build(ProdTranslateXYValues, {circle, distance, distance});
        Build(ProdTranslatePolarFixed, {t}, Reals({s, c, 0.5, 0, 40, 40, 0}));
        Build(ProdTranslateFixedAngle3Pts, {t, p, q, r}, Reals({50, 50, 0}));
        Build(ProdTranslateFixedAngleValue, {t, angle}, Reals({60, 60, 0}));
        Build(ProdTranslateValueAngleFixed, {arc, distance}, Reals({s, c, 0.5, 0}));
        Build(ProdTranslateValueAngle3Pts, {t, p, q, r, distance});
        Build(ProdTranslateValueAngleValue, {t, angle, distance});
        Build(ProdRotateFixed, {circle, p}, Reals({s, c, 0.5, 0}));
        Build(ProdRotateAngle3Pts, {pq, t, p, q, r});
        Build(ProdRotateAngleValue, {line, q, angle});
        Build(ProdDilateFixed, {circle, q}, Reals({-2}));
        Build(ProdDilateSegmentRatio, {t, p, pq, qt});
        Build(ProdDilatePointRatio, {t, p, r, q, t});
        Build(ProdDilateValue, {arc, p, ratio});
        Build(ProdReflect, {t, line});
        // The locus of a midpoint driven round a circle.
        ObjectRecord* chord = Build(ProdSegment, {onCircle, t});
        ObjectRecord* half = Build(ProdMidpoint, {chord});
        Build(ProdLocus, {half, circle, onCircle, chord, half});
        // Coloured by a value: mode word 0x12, domain 0..400.
        Build(ProdParamColor, {t, distance}, ColourByValue(0x12, 0, 400));

        // An axis by its unit point, the unit points that hang on it, and the other axes.
        int32_t horizontal = 1, vertical = 0;
        ObjectRecord* origin = Free(500, 400);
        ObjectRecord* unitX = Build(ProdUnitPointX, {origin}, Reals({72}));
        ObjectRecord* axisX = Build(ProdAxisByUnitPoint, {origin, unitX}, 0, &horizontal);
        ObjectRecord* unitY = Build(ProdUnitPointY, {origin}, Reals({72}));
        ObjectRecord* axisY = Build(ProdAxisByUnitPoint, {origin, unitY}, 0, &vertical);
        Build(ProdUnitPointYSquare, {unitX}, Reals({72}));
        Build(ProdUnitPointYRect, {unitY}, Reals({40}));
        Build(ProdUnitPointYSquareByAxis, {axisX}, Reals({72}));
        Build(ProdUnitPointYRectByAxis, {axisX}, Reals({55}));
        Build(ProdAxisByUnitLength, {origin, distance}, 0, &horizontal);
        Build(ProdAxisByUnitLength, {t, pq}, 0, &vertical);
        Build(ProdAxisOfUnitCircle, {other}, 0, &horizontal);

        // Polygons (a repeated vertex included), a polar system and what stands on it.
        Build(ProdPolygon, {p, q, r});
        Build(ProdPolygon, {p, q, t, p});
        uint32_t polar = 0;
        ObjectRecord* system = Build(ProdCoordSystem, {axisX, axisY}, 0, &polar);
        Build(ProdPlotPointXY, {system}, Reals({2, 3}));
        Build(ProdPlotPointPolar, {system}, Reals({2, 0.5}));
        Build(ProdCoordinates, {q, system});
        Build(ProdPolarCoordinates, {q, system});
        Build(ProdLineEquation, {line, system});
        Build(ProdCircleEquation, {circle, system});
        if (withValues) BuildIterationsAndTables(distance, angle, ratio);
        if (withValues) BuildValues(distance);

        Caption();
        Caption();
        if (withValues) BuildButtons(into);

        // A merged text of two value texts, and a text merged onto a point.
        TextCreationRecord merged{};
        std::memcpy(merged.style.attr, PrefsGlobal().textStyles[1], sizeof merged.style.attr);
        merged.tree = MfsNodeNew(MfsKindRow, nullptr, 0);
        MfsAppendChild(merged.tree, MergedTextRefNew(distance, 1, 0));
        MfsAppendChild(merged.tree, MergedTextRefNew(angle, 2, 1));
        Build(ProdMergedText, {distance, angle}, 0, &merged);
        TextCreationRecord atPoint{};
        atPoint.style = merged.style;
        atPoint.tree = MergedTextRefNew(distance, 2, 0);
        Build(ProdCaptionAtPoint, {t, distance}, 0, &atPoint);

        // Pictures on one point and between two (their images are the port's; none here).
        int16_t sizes[4] = {40, 30, 40, 30};
        Build(ProdPictureAtPoint, {r}, 0, sizes);
        Build(ProdPictureBetween, {p, r}, 0, sizes);
    }

    // A triangle whose two vertices go to midpoints of its sides, iterated with a table of a
    // side's length, once more with its depth from a value, and a table of two measurements.
    void BuildIterationsAndTables(ObjectRecord* distance, ObjectRecord* angle,
                                  ObjectRecord* ratio) {
        ObjectRecord* a = Free(60, 420);
        ObjectRecord* b = Free(220, 440);
        ObjectRecord* c = Free(140, 300);
        ObjectRecord* ab = Build(ProdSegment, {a, b});
        ObjectRecord* bc = Build(ProdSegment, {b, c});
        ObjectRecord* mab = Build(ProdMidpoint, {ab});
        ObjectRecord* mbc = Build(ProdMidpoint, {bc});
        Build(ProdMeasureLength, {ab});
        ObjectRecord* list[] = {a, b, c, mab, mbc, c};
        ObjectRecord* rule = IterConstruct(list, nullptr, 3, 1, 4, 0, 0, 1, 0, 0, nullptr);
        ASSERT_NE(rule, nullptr);
        built.insert({ProdIterRule, ProdIterImage, ProdIterDataTable});
        ObjectRecord* pointImage = nullptr;
        int n = 0;
        ObjectRecord* const* children = ObjChildren(rule, &n);
        for (int i = 0; i < n; ++i)
            if (IterIsPointImage(children[i])) pointImage = children[i];
        ASSERT_NE(pointImage, nullptr);
        Build(ProdIterTerminalPoint, {pointImage});
        ASSERT_NE(IterConstruct(list, ratio, 3, 1, 0, 1, 0, 0, 0, 0, nullptr), nullptr);
        built.insert(ProdIterRuleValueDepth);
        Build(ProdDataTable, {distance, angle});
    }

    // A button of every action: hide, show, animate, move, scroll, links to this page and to an
    // address, and a presentation of two of them.
    // They act on points of their own.
    void BuildButtons(SketchRecord* page) {
        built.insert(ProdActionButton);
        ObjectRecord* p = Free(600, 40);
        ObjectRecord* q = Free(640, 40);
        ObjectRecord* r = Free(680, 40);
        ObjectRecord* t = Free(720, 80);
        ObjectRecord* onPath = Build(ProdPointOnPath, {Build(ProdSegment, {p, t})}, Reals({0.5}));
        auto make = [](int action, std::vector<ObjectRecord*> parents) {
            ObjectRecord* b =
                ButtonCreate(action, parents.data(), int(parents.size()), nullptr, 0, 0);
            EXPECT_NE(b, nullptr) << action;
            return b;
        };
        ObjectRecord* hide = make(ButtonActionHide, {p});
        ObjectRecord* show = make(ButtonActionShow, {q, r});
        ButtonDataOf(show)->reserved = 3; // the id a link names
        make(ButtonActionAnimate, {onPath});
        make(ButtonActionMove, {p, t});
        make(ButtonActionScroll, {r});
        // The two links as their stored records make them.
        const char url[] = "example.org/every production";
        ButtonInitData address{};
        address.action = ButtonActionLinkUrl;
        address.x = 30;
        address.y = 200;
        address.url = static_cast<char*>(MemAlloc(sizeof url, 0));
        std::memcpy(address.url, url, sizeof url);
        int16_t code = -1;
        ObjectRecord* toAddress = ObjCreate(ProdActionButton, &address, 0, 0, 1, 0, &code);
        ASSERT_NE(toAddress, nullptr);
        ObjRelayoutText(toAddress, 0);
        ButtonInitData link{};
        link.x = 30;
        link.y = 240;
        link.action = ButtonActionLinkPage;
        link.setting = int16_t(page->pageId);
        link.secondSetting = 3;
        ObjectRecord* toPage = ObjCreate(ProdActionButton, &link, 0, 0, 1, 0, &code);
        ASSERT_NE(toPage, nullptr);
        ObjRelayoutText(toPage, 0);
        make(ButtonActionPresent, {hide, show});
    }

    // Free values given to a tool have no text of their own (only their source's), so the
    // tool is built without them.
    void BuildValues(ObjectRecord* distance) {
        // A parameter with a range of its own, a calculation on it and a measurement, a
        // function of both and its derivative.
        ObjectRecord* k = ParamCreateWithValue(0, TypeDistanceParameter, 2.5);
        ParamSetRange(k, 1, 9, 0.5, 2, 0.25, 0, ParamRandom);
        ObjUpdate(k, nullptr, 1);
        ObjectRecord* sum = Build(ProdCalculation, {k, distance}, 0,
                                  CalcRecord({TokReference + 0, OpPlus, TokReference + 1}, 4));
        ObjectRecord* g =
            Build(ProdFunction, {sum}, 0,
                  CalcRecord({TokReference + 0, OpTimes, TokVariable, OpPower, 2}, 0));
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (o->kind == KindCoordSystem) {
                Build(ProdFunctionPlot, {g, o});
                break;
            }
        ObjectSpec free{ProdIndependent, 0, 0, KindCalc, 1, TypeFunction, 0};
        int16_t code = 0;
        ObjectRecord* f = ObjCreateFull(free, CalcRecord({3, OpTimes, TokVariable, OpPower, 2}, 0),
                                        0, 0, nullptr, &code, 0);
        ASSERT_NE(f, nullptr);
        ObjUpdate(f, nullptr, 1);
        // A derivative of a free function stands on it alone; one of a function of values
        // also reads those values.
        for (ObjectRecord* function : {f, g}) {
            ExprTokenString derivative;
            ExprParentList parents;
            ASSERT_EQ(ExprToEditTokens(&derivative, &parents, function, ExprRuleTable(), nullptr),
                      0);
            auto* record = CalcRecord({}, derivative.kind);
            MemFree(record->expression.tokens);
            record->expression = derivative;
            PtrList list = 0;
            for (int i = 0; i < parents.count; ++i)
                PtrListAppend(&list, parents.items[i]);
            ExprParentListFree(&parents);
            ObjectSpec spec{ProdDerivative, 0, 0, KindCalc, 1, TypeDerivative, 0};
            built.insert(ProdDerivative);
            ObjectRecord* df = ObjCreateFull(spec, record, list, 0, nullptr, &code, 0);
            ASSERT_NE(df, nullptr);
            ObjUpdate(df, nullptr, 1);
            int n = 0;
            ObjParents(df, &n);
            EXPECT_EQ(n, function == f ? 1 : 2);
        }
    }

    DocumentRecord* BuildDocument() {
        DocumentRecord* d = NewDocument();
        SketchRecord* page = nullptr;
        EXPECT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
        BuildEveryProduction(page);
        // A tool of the same figure, its free objects the givens.
        SketchRecord* tool = SketchCreate(0, d);
        BuildEveryProduction(tool, false);
        std::vector<ToolGivenPair> givens;
        for (ObjectRecord* o = tool->firstObject; o; o = o->next)
            if (o->production == ProdIndependent) givens.push_back({o, o->type});
        auto* pairs =
            static_cast<ToolGivenPair*>(MemAlloc(givens.size() * sizeof(ToolGivenPair), 0));
        std::copy(givens.begin(), givens.end(), pairs);
        tool->toolPairs = pairs;
        tool->toolPairCount = int(givens.size());
        SketchSetName(tool, "Every production");
        EXPECT_EQ(DocAttach(d, tool, DocArrayTools, nullptr), 0);
        d->currentPage = page;
        d->defaultPageWidth = 640;
        d->defaultPageHeight = 480;
        return d;
    }

    // Saves to a file of the given name in the test's folder, with the save's status.
    Bytes SaveFile(DocumentRecord* d, const char* name, int handheld, int* status) {
        const std::string path = folder.File(name);
        *status = DocSaveFile(path.c_str(), d, handheld);
        // Nothing but the document is left beside it.
        size_t files = 0;
        for (auto& e : std::filesystem::directory_iterator(folder.path)) {
            (void)e;
            ++files;
        }
        written.insert(name);
        EXPECT_EQ(files, written.size());
        return ReadFileBytes(path);
    }

    DocumentRecord* OpenFile(const char* name, int* status) {
        DocumentRecord* back = nullptr;
        int copy = 0;
        char* message = nullptr;
        *status = DocOpenFile(folder.File(name).c_str(), &back, &copy, nullptr, &message);
        MemFree(message);
        if (back) docs.push_back(back);
        return back;
    }

    static void PutSeed(const char* name, const Bytes& b) {
        const char* where = std::getenv("KRV_WRITE_SEEDS");
        if (!where || !*where) return;
        std::filesystem::create_directories(where);
        WriteFileBytes((std::filesystem::path(where) / name).string(), b);
    }

    TempFolder folder;
    std::set<std::string> written;
    std::set<int> built;
};

TEST_F(ProductionRoundTrip, EveryProductionWithItsRoutinesIsBuilt) {
    DocumentRecord* d = BuildDocument();
    (void)d;
    for (int row = 0; row < ProdCount; ++row) {
        if (!ProductionTable[row].fn.compute || kWaitingForParentKinds.count(row)) continue;
        EXPECT_TRUE(built.count(row)) << ProductionTable[row].name << " has no recipe here";
    }
    // Every object built exists, so the comparisons below compare real geometry.
    // (Iteration rules never exist themselves: their images show them.)
    for (ObjectRecord* o = DocPageAt(d, 0)->firstObject; o; o = o->next)
        if (o->kind != KindIterRule) {
            EXPECT_TRUE(o->exists) << ProductionTable[o->production].name;
        }
}

TEST_F(ProductionRoundTrip, NativeFileKeepsEveryObject) {
    DocumentRecord* d = BuildDocument();
    int status = -1;
    Bytes first = SaveFile(d, "every.krv", 0, &status);
    ASSERT_EQ(status, 0);
    PutSeed("every_production", first);
    DocumentRecord* back = OpenFile("every.krv", &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocPageCount(back), 1);
    ASSERT_EQ(ToolListCount(DocToolList(back)), 1);
    const std::string before = Describe(DocPageAt(d, 0));
    // As read, before anything is recomputed: free objects keep their stored state.
    EXPECT_EQ(Describe(DocPageAt(back, 0)), before);
    Recompute(DocPageAt(back, 0));
    EXPECT_EQ(Describe(DocPageAt(back, 0)), before);
    EXPECT_EQ(Describe(ToolListAt(DocToolList(back), 0), false),
              Describe(ToolListAt(DocToolList(d), 0), false));
    // The same bytes again.
    Bytes again = SaveFile(back, "again.krv", 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(again, first);
}

TEST_F(ProductionRoundTrip, HandheldFileKeepsWhatTheFormHolds) {
    DocumentRecord* d = BuildDocument();
    int status = -1;
    Bytes first = SaveFile(d, "every.kr4", 1, &status);
    // Arcs, functions, parameters and what stands on them do not fit the form, nor tools.
    EXPECT_EQ(status, StatusComponentsNotSaved);
    PutSeed("every_production_handheld", first);
    DocumentRecord* back = OpenFile("every.kr4", &status);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(status, StatusOlderVersion);
    ASSERT_EQ(DocPageCount(back), 1);
    // The original without what the form leaves out.
    std::set<int> arcs = {ProdArcOnCircle, ProdArcByCenter, ProdArcThroughPoints, ProdArcSector,
                          ProdArcSegment,  ProdParamColor,  ProdFunction,         ProdDerivative};
    SketchRecord* page = DocPageAt(d, 0);
    {
        SketchCurrentScope scope(page);
        std::vector<ObjectRecord*> gone;
        for (ObjectRecord* o = page->firstObject; o; o = o->next) {
            // Parameters have type codes beyond the form's.
            // Nor iterations and tables (kinds above 11).
            bool drop = arcs.count(o->production) > 0 || ParamIsParameterType(o) || o->kind > 11;
            // Nor buttons beyond the links to pages.
            drop |= o->kind == KindButton && ButtonDataOf(o)->action > ButtonActionLinkPage;
            int count = 0;
            ObjectRecord* const* parents = ObjParents(o, &count);
            for (int k = 0; k < count; ++k)
                for (ObjectRecord* g : gone)
                    drop |= parents[k] == g;
            if (drop) gone.push_back(o);
        }
        ASSERT_FALSE(gone.empty());
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            ObjDestroy(*it, 1, 1);
    }
    Recompute(DocPageAt(back, 0));
    // Handheld labels are shorter and styles are not kept: compare the geometry.
    auto geometry = [](SketchRecord* s) {
        std::string all = Describe(s), out;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);) {
            // Merged texts come back as the form's plain text, whose references are gone.
            if (line.rfind("ProdMergedText", 0) == 0 || line.rfind("ProdCaptionAtPoint", 0) == 0)
                continue;
            // The handheld form holds no pictures.
            if (line.find(" kind 16 ") != std::string::npos) continue;
            size_t cut = line.find(" label ");
            if (cut == std::string::npos) cut = line.find(" style");
            size_t keep = line.find(" at ");
            for (const char* k : {" line ", " circle ", " value ", " bounds "})
                if (keep == std::string::npos) keep = line.find(k);
            out += line.substr(0, std::min(cut, line.find(" params"))) +
                   (keep == std::string::npos ? "" : line.substr(keep)) + '\n';
        }
        return out;
    };
    EXPECT_EQ(geometry(DocPageAt(back, 0)), geometry(page));
    int again = -1;
    EXPECT_EQ(SaveFile(back, "again.kr4", 1, &again), first);
    EXPECT_EQ(again, 0);
}

} // namespace

namespace {

// The font list of a file names the faces the objects' styles are drawn in, so that another
// machine, whose installed fonts differ, draws them alike.
TEST_F(ProductionRoundTrip, TheFileNamesTheFacesTextsAreDrawnIn) {
    DocumentRecord* d = NewDocument();
    SketchRecord* page = nullptr;
    ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
    ObjectRecord* p;
    {
        SketchCurrentScope scope(page);
        p = Free(10, 10);
        SetLabel(p, "P", 1);
    }
    PortFontSpec drawn{};
    TextStyleToLogFont(ObjTextStyle(p), &drawn);
    int status = -1;
    Bytes file = SaveFile(d, "faces.krv", 0, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> named;
    for (uint32_t at = 0; at + 8 <= file.size();) {
        const uint32_t n = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24;
        const uint32_t tag = file[at + 4] | file[at + 5] << 8;
        if (at == 0 && std::string(file.begin(), file.begin() + 4) == "KRV4") {
            at = 4;
            continue;
        }
        if (tag == 1201) named.emplace_back(reinterpret_cast<const char*>(&file[at + 8 + 2]));
        at += 8 + n + (n & 1);
    }
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0], drawn.face);
}

} // namespace

// The stored form against the file layout: each case edits the bytes the program wrote, chunk
// by chunk, the way an older or newer writer lays them out, and opens the result.
namespace {

struct StoredObject {
    int production;
    int kind;
    int type;
    bool inTool;
    std::vector<Chunk> chunks; // 2000 through 2007
};

uint32_t Word32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void PutWord32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The objects of a document image, with their chunks (files pad chunks to even lengths).
std::vector<StoredObject> StoredObjects(const Bytes& b) {
    std::vector<StoredObject> out;
    bool tool = false, inObject = false;
    for (size_t at = 4; at + 8 <= b.size();) {
        const uint32_t n = Word32(b, at), tag = Word32(b, at + 4);
        if (tag == 1002) tool = true;
        if (tag == 1000) tool = false;
        if (tag == 2000) {
            const int code = b[at + 8] | b[at + 9] << 8;
            const int typeCode = b[at + 16] | b[at + 17] << 8;
            out.push_back({ProductionFromCode(code), b[at + 14], TypeFromCode(typeCode), tool, {}});
            inObject = true;
        }
        if (inObject) out.back().chunks.push_back({tag, uint32_t(at), n});
        if (tag == 2007) inObject = false;
        at += 8 + n + (n & 1);
    }
    return out;
}

const StoredObject* FindStored(const std::vector<StoredObject>& all, int production, bool inTool) {
    for (const StoredObject& o : all)
        if (o.production == production && o.inTool == inTool) return &o;
    return nullptr;
}

const Chunk* ChunkOf(const StoredObject& o, uint32_t tag) {
    for (const Chunk& c : o.chunks)
        if (c.tag == tag) return &c;
    return nullptr;
}

// The body of a chunk grown (extra > 0: zero bytes added) or cut (extra < 0) at its end.
void ResizeChunk(Bytes& b, const Chunk& c, int extra) {
    ASSERT_EQ(extra % 2, 0);
    const size_t end = c.offset + 8 + c.length;
    if (extra > 0)
        b.insert(b.begin() + long(end), size_t(extra), 0);
    else
        b.erase(b.begin() + long(end) + extra, b.begin() + long(end));
    PutWord32(b, c.offset, uint32_t(int64_t(c.length) + extra));
}

ObjectRecord* FirstOf(SketchRecord* s, int production) {
    for (ObjectRecord* o = s ? s->firstObject : nullptr; o; o = o->next)
        if (o->production == production) return o;
    return nullptr;
}

} // namespace

TEST_F(ProductionRoundTrip, StoredFormCases) {
    DocumentRecord* d = BuildDocument();
    // The tool gets an area calculation, whose type would follow from its dimensions.
    SketchRecord* tool = ToolListAt(DocToolList(d), 0);
    {
        SketchCurrentScope scope(tool);
        ObjectRecord* k = ParamCreateWithValue(0, TypeDistanceParameter, 2.5);
        ObjUpdate(k, nullptr, 1);
        ObjectRecord* area = Build(ProdCalculation, {k}, 0,
                                   CalcRecord({TokReference + 0, OpTimes, TokReference + 0}, 4));
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->type, TypeAreaMeasure);
        // The parameter is one more given.
        const int n = tool->toolPairCount;
        auto* pairs = static_cast<ToolGivenPair*>(MemAlloc((n + 1) * sizeof(ToolGivenPair), 0));
        std::copy(tool->toolPairs, tool->toolPairs + n, pairs);
        pairs[n] = {k, k->type};
        MemFree(tool->toolPairs);
        tool->toolPairs = pairs;
        tool->toolPairCount = n + 1;
    }
    int status = -1;
    const Bytes bytes = SaveFile(d, "cases.krv", 0, &status);
    ASSERT_EQ(status, 0);
    const std::vector<StoredObject> objects = StoredObjects(bytes);
    const uint16_t pageId = DocPageAt(d, 0)->pageId;

    // A link to a page stores the page's number (its index), not its id.
    const StoredObject* link = nullptr;
    for (const StoredObject& o : objects)
        if (o.kind == KindButton && !o.inTool) {
            const Chunk* r = ChunkOf(o, 2310);
            if (r && (bytes[r->offset + 20] | bytes[r->offset + 21] << 8) == ButtonActionLinkPage)
                link = &o;
        }
    ASSERT_NE(link, nullptr);
    const size_t linkSetting = ChunkOf(*link, 2310)->offset + 8 + 12 + 2;
    EXPECT_EQ(bytes[linkSetting] | bytes[linkSetting + 1] << 8, 0);

    // Objects with only a derived label store neither the label nor its style.
    for (const StoredObject& o : objects)
        if (KindTable[o.kind].textClass == 0 && !ChunkOf(o, 2005)) {
            EXPECT_EQ(ChunkOf(o, 2008), nullptr) << ProductionTable[o.production].name;
        }

    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        int status;
        std::function<void(DocumentRecord*)> check;
    };
    const Case cases[] = {
        {"a link of an earlier file, by page id",
         [&](Bytes& b) {
             b[linkSetting] = uint8_t(pageId);
             b[linkSetting + 1] = uint8_t(pageId >> 8);
         },
         0,
         [](DocumentRecord* back) {
             for (ObjectRecord* o = DocPageAt(back, 0)->firstObject; o; o = o->next)
                 if (o->kind == KindButton && ButtonDataOf(o)->action == ButtonActionLinkPage) {
                     EXPECT_EQ(ButtonDataOf(o)->pageId, DocPageAt(back, 0)->pageId);
                 }
         }},
        {"an iteration rule with more than its 24 bytes",
         [&](Bytes& b) {
             ResizeChunk(b, *ChunkOf(*FindStored(objects, ProdIterRule, false), 2314), 4);
         },
         StatusDataLonger,
         [](DocumentRecord* back) {
             EXPECT_NE(FirstOf(DocPageAt(back, 0), ProdIterRule), nullptr);
         }},
        {"a transformation block short of its last values",
         [&](Bytes& b) {
             ResizeChunk(b, *ChunkOf(*FindStored(objects, ProdTranslateXYFixed, false), 2003), -8);
         },
         StatusChunkShort,
         [](DocumentRecord* back) {
             EXPECT_NE(FirstOf(DocPageAt(back, 0), ProdTranslateXYFixed), nullptr);
         }},
        {"a parametric colour block short of its domain's end",
         [&](Bytes& b) {
             ResizeChunk(b, *ChunkOf(*FindStored(objects, ProdParamColor, false), 2003), -8);
         },
         StatusChunkShort,
         [](DocumentRecord* back) {
             EXPECT_NE(FirstOf(DocPageAt(back, 0), ProdParamColor), nullptr);
         }},
        {"a tool's calculation stored as a plain measurement",
         [&](Bytes& b) {
             const Chunk* h = ChunkOf(*FindStored(objects, ProdCalculation, true), 2000);
             const int code = TypeToCode(TypeMeasure);
             b[h->offset + 16] = uint8_t(code);
             b[h->offset + 17] = uint8_t(code >> 8);
         },
         0,
         [](DocumentRecord* back) {
             ObjectRecord* calc = FirstOf(ToolListAt(DocToolList(back), 0), ProdCalculation);
             ASSERT_NE(calc, nullptr);
             EXPECT_EQ(calc->type, TypeMeasure);
         }},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes b = bytes;
        k.edit(b);
        const std::string name = "case" + std::to_string(n++) + ".krv";
        WriteFileBytes(folder.File(name.c_str()), b);
        this->written.insert(name);
        DocumentRecord* back = OpenFile(name.c_str(), &status);
        EXPECT_EQ(status, k.status);
        ASSERT_NE(back, nullptr);
        k.check(back);
    }
}
