// The conic primitives: which device calls they make, batching and sharing of points.
// clang-format off
#include "tests/platform/render_fixture.h"
// clang-format on
#include "platform/qt/render/conic_draw.h"

#include <string>
#include <vector>

namespace rendertest {
namespace {

// Records the calls that reach the device, drawing them on an image as well.
class RecordingDevice final : public DrawDevice {
public:
    RecordingDevice() : image(400, 300) {}
    ImageDevice image;
    std::vector<std::string> calls;
    std::vector<std::vector<DrawPoint>> polygons;

    int Save() override { return image.Save(); }
    void Restore(int d) override { image.Restore(d); }
    DrawPen SelectPen(const DrawPen& p) override { return image.SelectPen(p); }
    DrawBrush SelectBrush(const DrawBrush& b) override { return image.SelectBrush(b); }
    DrawPen CurrentPen() const override { return image.CurrentPen(); }
    DrawBrush CurrentBrush() const override { return image.CurrentBrush(); }
    int SetRop2(int r) override { return image.SetRop2(r); }
    int Rop2() const override { return image.Rop2(); }
    void SetBrushOrigin(int x, int y) override { image.SetBrushOrigin(x, y); }
    void SetClipRect(const DrawRect* r) override { image.SetClipRect(r); }
    void SetWindowOrigin(int x, int y) override { image.SetWindowOrigin(x, y); }
    DrawPoint WindowOrigin() const override { return image.WindowOrigin(); }
    int Width() const override { return image.Width(); }
    int Height() const override { return image.Height(); }
    int BitsPerPixel() const override { return image.BitsPerPixel(); }
    void Ellipse(int l, int t, int r, int b) override {
        calls.push_back("Ellipse");
        image.Ellipse(l, t, r, b);
    }
    void Rectangle(int l, int t, int r, int b) override { image.Rectangle(l, t, r, b); }
    void Polyline(const DrawPoint* p, int n) override {
        calls.push_back("Polyline");
        image.Polyline(p, n);
    }
    void Polygon(const DrawPoint* p, int n) override {
        calls.push_back("Polygon");
        polygons.emplace_back(p, p + n);
        image.Polygon(p, n);
    }
    void Arc(const DrawRect& b, DrawPoint s, DrawPoint e) override {
        calls.push_back("Arc");
        image.Arc(b, s, e);
    }
    void Pie(const DrawRect& b, DrawPoint s, DrawPoint e) override {
        calls.push_back("Pie");
        image.Pie(b, s, e);
    }
    void Chord(const DrawRect& b, DrawPoint s, DrawPoint e) override {
        calls.push_back("Chord");
        image.Chord(b, s, e);
    }
    void FillRect(const DrawRect& r, DrawColour c) override { image.FillRect(r, c); }
    bool CopyFrom(DrawDevice&, const DrawRect&) override { return false; }
    void ScrollPixels(int dx, int dy) override { image.ScrollPixels(dx, dy); }
    bool AaLine(DrawPointF a, DrawPointF b, float w, DrawColour c, bool d, bool s) override {
        calls.push_back("AaLine");
        return image.AaLine(a, b, w, c, d, s);
    }
    bool AaPolyline(const DrawPointF* p, int n, float w, DrawColour c, bool d, bool s) override {
        return image.AaPolyline(p, n, w, c, d, s);
    }
    bool AaEllipse(double x, double y, double w, double h, float pw, DrawColour c, bool d,
                   bool s) override {
        calls.push_back("AaEllipse");
        return image.AaEllipse(x, y, w, h, pw, c, d, s);
    }
    bool AaFillEllipse(double x, double y, double w, double h, bool ht, DrawColour c, DrawColour b,
                       bool s) override {
        return image.AaFillEllipse(x, y, w, h, ht, c, b, s);
    }
    bool AaFillRect(double x, double y, double w, double h, DrawColour c, bool s) override {
        return image.AaFillRect(x, y, w, h, c, s);
    }
    bool AaFillPolygon(const DrawPointF* p, int n, DrawColour c, bool s) override {
        return image.AaFillPolygon(p, n, c, s);
    }
    bool AaArc(double x, double y, double w, double h, double a, double sw, float pw, DrawColour c,
               bool d, bool s) override {
        calls.push_back("AaArc");
        return image.AaArc(x, y, w, h, a, sw, pw, c, d, s);
    }
};

using ConicCalls = RenderTest;

TEST_F(ConicCalls, CirclesUseTheDeviceBelowAThousandPixelsAndTessellateFromThere) {
    RecordingDevice d;
    CanvasSetCurrent(&canvas, &d);
    DrawCircleShape(&canvas, 200, 150, 999.5, 0, 0, 1, true);
    EXPECT_EQ(d.calls, std::vector<std::string>{"Ellipse"});
    d.calls.clear();
    DrawCircleShape(&canvas, 200, 150, 1000, 0, 0, 1, true);
    EXPECT_EQ(d.calls, std::vector<std::string>{"Polyline"}); // 1025 points: one batch
    d.calls.clear();
    DrawCircleShape(&canvas, -29995, 150, 5, 0, 0, 1, true); // a corner at -30000
    EXPECT_EQ(d.calls, std::vector<std::string>{"Polyline"});
    CanvasSetCurrent(&canvas, canvas.back);
}

TEST_F(ConicCalls, AntialiasedFullCircleIsAnEllipseAndArcsAreArcs) {
    RecordingDevice d;
    PrefsGlobal().antiAliasing = 2;
    canvas.gp = PortGpBegin(&d);
    CanvasSetCurrent(&canvas, &d);
    DrawCircleShape(&canvas, 200, 150, 50, 0xFF0000, 0, 1, true);
    ConicStepper s = ConicFullTurn(200, 150, 50, 50);
    s.a0 = 0.5;
    s.a1 = 2.0;
    DrawArcShape(&canvas, s, 0xFF0000, 0, 1, true);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"AaEllipse", "AaArc"}));
    PortGpEnd(canvas.gp);
    canvas.gp = nullptr;
    CanvasSetCurrent(&canvas, canvas.back);
}

TEST_F(ConicCalls, PlainArcsAreDrawnFromTheEndBackToTheStart) {
    RecordingDevice d;
    CanvasSetCurrent(&canvas, &d);
    ConicStepper s = ConicFullTurn(200, 150, 50, 50);
    s.a0 = 0;
    s.a1 = 1.5707963267948966; // a quarter, clockwise on the screen: from 3 to 6 o'clock
    DrawArcShape(&canvas, s, 0xFF0000, 0, 1, true);
    EXPECT_EQ(d.calls, std::vector<std::string>{"Arc"});
    // Near 45 degrees below the x axis, nothing above it.
    auto redNear = [&](int x, int y) {
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                n += d.image.PixelAt(x + dx, y + dy) == 0xFF0000u;
        return n;
    };
    EXPECT_GT(redNear(235, 185), 0);
    EXPECT_EQ(redNear(235, 115), 0);
    EXPECT_EQ(redNear(165, 185), 0);
    CanvasSetCurrent(&canvas, canvas.back);
}

TEST_F(ConicCalls, FilledSectorFansFromItsCentre) {
    RecordingDevice d;
    d.SelectPen({PenNull, 0, 0});
    d.SelectBrush({BrushSolid, 0x00FF00});
    // 1024 segments (the most a conic gets) and the centre: 1026 points, within one batch.
    ConicStepper s = ConicFullTurn(200, 150, 5000, 5000);
    FillConicPolygon(&d, 0, s, true, true);
    ASSERT_EQ(d.polygons.size(), 1u);
    EXPECT_EQ(d.polygons[0].size(), 1026u);
    EXPECT_EQ(d.polygons[0][0].x, 200);
    EXPECT_EQ(d.polygons[0][0].y, 150);
}

} // namespace
} // namespace rendertest
