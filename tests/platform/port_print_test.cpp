// Background and traces of printed pages: the view's trace layer combined with the page.
// clang-format off
#include "tests/platform/render_fixture.h"
// clang-format on
#include "engine/interaction/print_layout.h"
#include "platform/qt/port_print.h"
#include "platform/qt/trace_layer.h"
#include "tests/support/restore.h"

namespace rendertest {
namespace {

using PrintPages = RenderTest;

TEST_F(PrintPages, TracesAreStretchedOntoThePageAndAndedOnALightBackground) {
    testsupport::Restore<PrintTransformState> print(PrintTransform);
    const DrawColour grey = 0xC0C0C0;
    sketch->colors[7] = grey;
    sketch->traceExtent = {20, 20, 30, 30};
    // The view's trace layer: the background with a black square at (20, 20)..(30, 30).
    delete canvas.trace;
    canvas.trace = new ImageDevice(200, 150);
    canvas.trace->FillRect({0, 0, 200, 150}, grey);
    canvas.trace->FillRect({20, 20, 30, 30}, 0);

    ViewCanvasQt page;
    auto* device = new ImageDevice(400, 300);
    page.back = device;
    CanvasSetCurrent(&page, device);
    page.updateRect = {0, 0, 400, 300};
    PrintTransform = {1, 2.0, 0, 0, 1};
    PortDrawTracesToPrinter(&page, sketch, &canvas);
    // Twice the size on the page.
    EXPECT_EQ(device->PixelAt(50, 50), 0u);
    EXPECT_EQ(device->PixelAt(42, 42), 0u);
    EXPECT_EQ(device->PixelAt(38, 38), grey);
    EXPECT_EQ(device->PixelAt(150, 150), grey);
    EXPECT_EQ(page.blendRop, RopMaskPen);

    // No traces: only the background.
    sketch->traceExtent = kShortRectEmpty;
    device->FillRect({0, 0, 400, 300}, 0xFFFFFF);
    PortDrawTracesToPrinter(&page, sketch, &canvas);
    EXPECT_EQ(device->PixelAt(50, 50), grey);
}

TEST_F(PrintPages, AWhitePageGetsNothingBeforeItsObjects) {
    testsupport::Restore<PrintTransformState> print(PrintTransform);
    ViewCanvasQt page;
    auto* device = new ImageDevice(100, 100);
    device->FillRect({0, 0, 100, 100}, 0x123456);
    page.back = device;
    CanvasSetCurrent(&page, device);
    page.updateRect = {0, 0, 100, 100};
    PrintTransform = {1, 1.0, 0, 0, 1};
    PortDrawTracesToPrinter(&page, sketch, &canvas);
    EXPECT_EQ(device->PixelAt(10, 10), 0x123456u);
}

} // namespace
} // namespace rendertest
