#pragma once
// A sketch painted into an offscreen view canvas by the renderers start-up registered.
// The engine headers before Qt's, which define "slots" as a keyword.
// clang-format off
#include "tests/objects/objects_fixture.h"
// clang-format on
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <QDir>
#include <QString>
#include <cstdlib>

namespace rendertest {

constexpr DrawColour kWhite = 0xFFFFFF, kBlack = 0;

class RenderTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        PortDefaultPalette(sketch->colors);
        sketch->colors[7] = kWhite;
        oldAa = PrefsGlobal().antiAliasing;
        PrefsGlobal().antiAliasing = 0;
        Resize(200, 150);
    }
    void TearDown() override {
        PrefsGlobal().antiAliasing = oldAa;
        PortSetDimLevel(0);
        ObjectsTest::TearDown();
    }

    // The view's size and the screen's pixel ratio.
    void Resize(int w, int h, double pixelRatio = 1.0) {
        canvas.clientRect = {0, 0, w, h};
        canvas.pixelRatio = pixelRatio;
        PortBeginCanvas(&canvas);
        PortPickHighlightColor(sketch, &canvas);
    }

    // One window paint of the whole view (or of a part of it), as the view does it.
    void Paint(bool antialiased = false, const ShortRect* part = nullptr) {
        PrefsGlobal().antiAliasing = antialiased ? 2 : 0;
        PortPickHighlightColor(sketch, &canvas);
        ShortRect client;
        PortClientRectLogical(&canvas, &client);
        canvas.updateRect = {client.left, client.top, client.right, client.bottom};
        ShortRect r = part ? *part : client;
        PortBeginDrawPass(&canvas, &r, nullptr);
        SketchPaintWindow(&canvas, &r);
        PortEndDrawPass(&canvas, &r);
    }

    DrawColour At(int x, int y) { return canvas.back->PixelAt(x, y); }

    // Saves the back buffer for a person to look at.
    void Save(const char* name) {
        const char* dir = std::getenv("KRV_TEST_OUTPUT");
        if (!dir) return;
        QDir().mkpath(dir);
        canvas.back->Image().save(QString(dir) + "/" + name + ".png");
    }

    ViewCanvasQt canvas;
    int oldAa = 0;
};

} // namespace rendertest
