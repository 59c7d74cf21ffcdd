// The conic primitives: which device calls they make, batching and sharing of points.
// clang-format off
#include "tests/platform/render_fixture.h"
// clang-format on
#include "platform/qt/render/conic_draw.h"
#include "tests/platform/recording_device.h"

#include <string>
#include <vector>

namespace rendertest {
namespace {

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
