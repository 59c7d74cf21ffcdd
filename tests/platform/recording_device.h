/*
 * Passes drawing calls on to one image device, which holds the pen, brush, raster operation and
 * origins, so queries are answered from there. Outlines and the plain ellipse, polygon, pie and
 * chord first add their name to a shared list in order of arrival, and point lists are copied
 * beside it. Plain rectangles and the antialiased fills are drawn without an entry. The lists only
 * grow, so a test that looks at one step must clear them before it.
 */
#pragma once
// A drawing device for tests that records the calls reaching it (and the points of polylines)
// while drawing them on an image as well.
#include "platform/qt/draw_image.h"

#include <string>
#include <vector>

namespace rendertest {

// Records the calls that reach the device, drawing them on an image as well.
class RecordingDevice final : public DrawDevice {
public:
    // The size is fixed, and Width and Height report it to the code that draws.
    RecordingDevice() : image(400, 300) {}
    ImageDevice image;
    // Names only, without arguments.
    std::vector<std::string> calls;
    // Entry i belongs to the i-th "Polygon" in the calls; the two polyline lists match their own
    // names in the same way.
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
    std::vector<std::vector<DrawPoint>> polylines;
    void Polyline(const DrawPoint* p, int n) override {
        calls.push_back("Polyline");
        // The points are copied because the caller's array need not outlive the call.
        polylines.emplace_back(p, p + n);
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
    // Refuses without touching the image or the list, so nothing is copied from another device.
    bool CopyFrom(DrawDevice&, const DrawRect&) override { return false; }
    void ScrollPixels(int dx, int dy) override { image.ScrollPixels(dx, dy); }
    bool AaLine(DrawPointF a, DrawPointF b, float w, DrawColour c, bool d, bool s) override {
        // Noted before the image answers, so the name is in the list even when the result is
        // false. A caller that then falls back to a plain line leaves both names.
        calls.push_back("AaLine");
        return image.AaLine(a, b, w, c, d, s);
    }
    std::vector<std::vector<DrawPointF>> aaPolylines;
    bool AaPolyline(const DrawPointF* p, int n, float w, DrawColour c, bool d, bool s) override {
        calls.push_back("AaPolyline");
        aaPolylines.emplace_back(p, p + n);
        return image.AaPolyline(p, n, w, c, d, s);
    }
    bool AaEllipse(double x, double y, double w, double h, float pw, DrawColour c, bool d,
                   bool s) override {
        calls.push_back("AaEllipse");
        return image.AaEllipse(x, y, w, h, pw, c, d, s);
    }
    bool AaFillEllipse(double x, double y, double w, double h, bool ht, DrawColour c, DrawColour b,
                       bool s) override {
        // The result is the image's own, so callers take the same path as with a plain image
        // device.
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

} // namespace rendertest
