#include "platform/qt/tiled_paint.h"

#include "platform/qt/draw_image.h"
#include "platform/qt/port_text_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

bool gEnabled = true;

// Tiles smaller than this are not worth a thread.
constexpr int kMinTileSide = 64;
constexpr int kMaxTiles = 32;
// A box edge past the buffer's far side is held to this; a larger buffer is drawn directly.
constexpr int kMaxSide = 32767;
// Fewer drawing calls than this are drawn on the GUI thread: waking the threads costs more.
size_t gMinimumDraws = 256;
// Tiles a thread takes in a pass, on average.
constexpr int kTilesPerThread = 2;
// Calls recorded before what is recorded is painted.
constexpr size_t kMostRecorded = 65536;

// Workers that run the tiles of one pass; the calling thread takes tiles as well.
class TilePool {
public:
    static TilePool& Get() {
        static TilePool pool;
        return pool;
    }
    int Threads() const { return int(threads_.size()) + 1; }

    void Run(int jobs, const std::function<void(int)>& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            jobs_ = jobs;
            next_ = 0;
            pending_ = jobs;
            ++generation_;
        }
        wake_.notify_all();
        Work();
        std::unique_lock<std::mutex> lock(mutex_);
        // No worker may still be taking jobs when the next pass sets them up.
        done_.wait(lock, [&] { return pending_ == 0 && busy_ == 0; });
        job_ = nullptr;
    }

private:
    TilePool() {
        const unsigned cores = std::thread::hardware_concurrency();
        const int workers = std::clamp(int(cores) - 1, 0, 7);
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Loop(); });
    }
    ~TilePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void Loop() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                ++busy_;
            }
            Work();
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            done_.notify_all();
        }
    }

    void Work() {
        for (;;) {
            const int i = next_.fetch_add(1);
            if (i >= jobs_) return;
            (*job_)(i);
            if (pending_.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int jobs_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> pending_{0};
    int busy_ = 0;
    uint64_t generation_ = 0;
    bool stop_ = false;
};

enum OpKind {
    OpSave,
    OpRestore,
    OpPen,
    OpBrush,
    OpRop,
    OpBrushOrigin,
    OpClip,
    OpNoClip,
    OpOrigin,
    OpEllipse,
    OpRectangle,
    OpPolyline,
    OpPolygon,
    OpArc,
    OpPie,
    OpChord,
    OpFillRect,
    OpCopyFrom,
    OpStretch,
    OpStretchPart,
    OpAaLine,
    OpAaPolyline,
    OpAaEllipse,
    OpAaFillEllipse,
    OpAaFillRect,
    OpAaFillPolygon,
    OpAaArc,
};

} // namespace

struct TiledPaint::Op {
    int kind;
    int a = 0, b = 0, c = 0, d = 0;
    size_t index = 0; // into the points, images or sources
    size_t state = 0; // drawing calls: the state recorded with them
    double x = 0, y = 0, w = 0, h = 0, start = 0, sweep = 0;
    float width = 0;
    DrawColour colour = 0, back = 0;
    bool flag = false, smooth = false;
    DrawPen pen;
    DrawBrush brush;
    DrawRect rect{0, 0, 0, 0};
    QRect from;
};

void TiledPaintSetEnabled(bool on) { gEnabled = on; }
void TiledPaintSetMinimumDraws(size_t draws) { gMinimumDraws = draws; }
size_t TiledPaintMinimumDraws() { return gMinimumDraws; }
bool TiledPaintEnabled() { return gEnabled; }

TiledPaint::TiledPaint() = default;
TiledPaint::~TiledPaint() = default;

bool TiledPaint::Begin(ImageDevice* back, const DrawRect& area) {
    back_ = nullptr;
    if (!gEnabled || !back || !back->IsValid()) return false;
    // The drawing calls' boxes hold device pixels in 16 bits.
    if (back->Width() > kMaxSide || back->Height() > kMaxSide) return false;
    area_ = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, back->Width()),
             std::min(area.bottom, back->Height())};
    // Several tiles a thread, taken as threads come free, so that a crowded tile does not
    // keep the others waiting (thin lines only walk the part inside a tile); about square, so
    // that the lines through a crowded spot are shared out whichever way they run. A wide,
    // thin area gets one row of as many columns as there are tiles to share.
    const int most = std::min(kMaxTiles, TilePool::Get().Threads() * kTilesPerThread);
    const double across =
        std::sqrt(double(most) * std::max(area_.Width(), 1) / std::max(area_.Height(), 1));
    columns_ =
        std::clamp(int(std::lround(across)), 1, std::clamp(area_.Width() / kMinTileSide, 1, most));
    rows_ = std::clamp(most / columns_, 1, std::max(area_.Height() / kMinTileSide, 1));
    const int tiles = columns_ * rows_;
    if (tiles < 2) return false;
    const QImage& image = back->Image();
    if (image.constBits() != tileBits_ || image.width() != tileWidth_ ||
        image.height() != tileHeight_ || int(tiles_.size()) < tiles) {
        tiles_.clear();
        // The tiles write the buffer's own pixels: no copy may be detached for them.
        auto* bits = const_cast<uchar*>(image.constBits());
        for (int i = 0; i < most; ++i)
            tiles_.push_back(std::make_unique<ImageDevice>(bits, image.width(), image.height(),
                                                           image.bytesPerLine()));
        tileBits_ = image.constBits();
        tileWidth_ = image.width();
        tileHeight_ = image.height();
    }
    if (!model_) {
        model_ = std::make_unique<ImageDevice>(1, 1);
        model_->SetStateOnly(true);
    }
    back_ = back;
    direct_ = false;
    for (int i = 0; i < tiles; ++i) {
        const DrawRect r = TileRect(i);
        tiles_[size_t(i)]->SetTile(r.left, r.top, r.right, r.bottom);
        tiles_[size_t(i)]->CopyStateFrom(*back_);
    }
    model_->CopyStateFrom(*back_);
    ClearRecord();
    return true;
}

DrawRect TiledPaint::TileRect(int i) const {
    const int c = i % columns_, r = i / columns_;
    const DrawRect& a = area_;
    // The outer tiles reach the buffer's edges, should a call lift the pass's clip.
    return {c == 0 ? 0 : a.left + a.Width() * c / columns_,
            r == 0 ? 0 : a.top + a.Height() * r / rows_,
            c == columns_ - 1 ? back_->Width() : a.left + a.Width() * (c + 1) / columns_,
            r == rows_ - 1 ? back_->Height() : a.top + a.Height() * (r + 1) / rows_};
}

void TiledPaint::Finish() {
    if (!back_) return;
    if (!direct_ && draws_ < gMinimumDraws) {
        // Too little to draw for waking the threads: the buffer's device draws it all.
        for (const Op& op : ops_)
            Replay(*back_, op);
        ClearRecord();
    } else if (!direct_) {
        Play(ops_.size());
        // The buffer's device ends the pass in the state the calls left.
        back_->CopyStateFrom(*model_);
        ClearRecord();
    }
    if (PortDevice* text = back_->TextDevice()) PortDeviceSetPaintHook(text, nullptr, nullptr);
    back_ = nullptr;
}

void TiledPaint::ClearRecord() {
    ops_.clear();
    boxes_.clear();
    points_.clear();
    pointsF_.clear();
    images_.clear();
    sources_.clear();
    states_.clear();
    draws_ = 0;
    settled_ = 0;
}

namespace {
bool IsState(int kind) { return kind <= OpOrigin; }
} // namespace

void TiledPaint::Replay(ImageDevice& d, const Op& op) const {
    switch (op.kind) {
    case OpSave:
        d.Save();
        break;
    case OpRestore:
        d.Restore(op.a);
        break;
    case OpPen:
        d.SelectPen(op.pen);
        break;
    case OpBrush:
        d.SelectBrush(op.brush);
        break;
    case OpRop:
        d.SetRop2(op.a);
        break;
    case OpBrushOrigin:
        d.SetBrushOrigin(op.a, op.b);
        break;
    case OpClip:
        d.SetClipRect(&op.rect);
        break;
    case OpNoClip:
        d.SetClipRect(nullptr);
        break;
    case OpOrigin:
        d.SetWindowOrigin(op.a, op.b);
        break;
    case OpEllipse:
        d.Ellipse(op.rect.left, op.rect.top, op.rect.right, op.rect.bottom);
        break;
    case OpRectangle:
        d.Rectangle(op.rect.left, op.rect.top, op.rect.right, op.rect.bottom);
        break;
    case OpPolyline:
        d.Polyline(&points_[op.index], op.a);
        break;
    case OpPolygon:
        d.Polygon(&points_[op.index], op.a);
        break;
    case OpArc:
        d.Arc(op.rect, {op.a, op.b}, {op.c, op.d});
        break;
    case OpPie:
        d.Pie(op.rect, {op.a, op.b}, {op.c, op.d});
        break;
    case OpChord:
        d.Chord(op.rect, {op.a, op.b}, {op.c, op.d});
        break;
    case OpFillRect:
        d.FillRect(op.rect, op.colour);
        break;
    case OpCopyFrom:
        d.CopyFrom(*sources_[op.index], op.rect);
        break;
    case OpStretch:
        d.StretchImage(op.rect, images_[op.index], op.flag);
        break;
    case OpStretchPart:
        d.StretchImage(op.rect, images_[op.index], op.from, op.a);
        break;
    case OpAaLine:
        d.AaLine({op.x, op.y}, {op.w, op.h}, op.width, op.colour, op.flag, op.smooth);
        break;
    case OpAaPolyline:
        d.AaPolyline(&pointsF_[op.index], op.a, op.width, op.colour, op.flag, op.smooth);
        break;
    case OpAaEllipse:
        d.AaEllipse(op.x, op.y, op.w, op.h, op.width, op.colour, op.flag, op.smooth);
        break;
    case OpAaFillEllipse:
        d.AaFillEllipse(op.x, op.y, op.w, op.h, op.flag, op.colour, op.back, op.smooth);
        break;
    case OpAaFillRect:
        d.AaFillRect(op.x, op.y, op.w, op.h, op.colour, op.smooth);
        break;
    case OpAaFillPolygon:
        d.AaFillPolygon(&pointsF_[op.index], op.a, op.colour, op.smooth);
        break;
    case OpAaArc:
        d.AaArc(op.x, op.y, op.w, op.h, op.start, op.sweep, op.width, op.colour, op.flag,
                op.smooth);
        break;
    }
}

void TiledPaint::Play(size_t end) {
    if (end == 0) return;
    const std::function<void(int)> job = [this, end](int i) {
        ImageDevice& tile = *tiles_[size_t(i)];
        const DrawRect r = TileRect(i);
        // Every drawing call sets the painter up from the state it was recorded with, so the
        // tile needs no other state call, and the calls it leaves out change nothing for the
        // ones it draws.
        size_t state = SIZE_MAX;
        // The drawing calls' boxes are scanned, not the calls: a tile meets few of a large
        // pass's calls, and replays no state call.
        for (const Box& box : boxes_) {
            if (box.op >= end) break;
            if (box.bottom <= r.top || box.top >= r.bottom || box.right <= r.left ||
                box.left >= r.right)
                continue;
            const Op& op = ops_[box.op];
            if (op.state != state) {
                state = op.state;
                tile.SetState(states_[state]);
            }
            Replay(tile, op);
        }
    };
    TilePool::Get().Run(columns_ * rows_, job);
}

void TiledPaint::PlayPart() {
    Play(ops_.size());
    // The buffer's device takes the state the calls left, as at the end of a pass, should the
    // rest of the pass be drawn on it.
    back_->CopyStateFrom(*model_);
    ClearRecord();
}

void TiledPaint::GoDirect() {
    // The tiles draw up to the last point where the painter was settled; from there the
    // buffer's own device draws, so that its painter is left as the calls leave it.
    Play(settled_);
    back_->SetStateOnly(true);
    for (size_t k = 0; k < settled_; ++k)
        if (IsState(ops_[k].kind)) Replay(*back_, ops_[k]);
    back_->SetStateOnly(false);
    back_->Settle();
    for (size_t k = settled_; k < ops_.size(); ++k)
        Replay(*back_, ops_[k]);
    ClearRecord();
    direct_ = true;
}

void TiledPaint::BeforeText(void* self) {
    auto* t = static_cast<TiledPaint*>(self);
    if (t->back_ && !t->direct_) t->GoDirect();
}

PortDevice* TiledPaint::TextDevice() {
    if (!back_) return nullptr;
    PortDevice* text = back_->TextDevice();
    if (!direct_) PortDeviceSetPaintHook(text, &TiledPaint::BeforeText, this);
    return text;
}

TiledPaint::Op& TiledPaint::State(int kind) {
    stateChanged_ = true;
    Op& op = ops_.emplace_back();
    op.kind = kind;
    return op;
}

namespace {
// A coordinate that is not a number could land anywhere: such a call meets every tile.
// A box edge held to -1..32767, which keeps how it meets any tile; a side that is not a number
// reaches every tile.
int16_t HeldLow(double v) { return v > -1 ? int16_t(std::min(v, 32767.0)) : int16_t(-1); }
int16_t HeldHigh(double v) { return v < 32767 ? int16_t(std::max(v, -1.0)) : int16_t(32767); }
} // namespace

TiledPaint::Op& TiledPaint::Draw(int kind, const Span& span, double margin) {
    // A pass of many objects is painted in parts: what is recorded stays within a bound, not
    // in proportion to the objects (each call's record takes over 100 bytes).
    if (ops_.size() >= kMostRecorded || points_.size() + pointsF_.size() >= kMostRecorded * 8)
        PlayPart();
    if (states_.empty() || stateChanged_) {
        states_.push_back(model_->CurrentState());
        stateChanged_ = false;
    }
    ++draws_;
    Op& op = ops_.emplace_back();
    op.kind = kind;
    op.state = states_.size() - 1;
    const DrawPoint o = model_->WindowOrigin();
    // The device pixels the call may touch.
    boxes_.push_back({HeldLow(std::floor(span.left - margin - o.x)),
                      HeldLow(std::floor(span.top - margin - o.y)),
                      HeldHigh(std::ceil(span.right + margin - o.x) + 1),
                      HeldHigh(std::ceil(span.bottom + margin - o.y) + 1),
                      uint32_t(ops_.size() - 1)});
    return op;
}

TiledPaint::Op& TiledPaint::Draw(int kind, double x0, double y0, double x1, double y1,
                                 double margin) {
    if (!std::isfinite(x0 + y0 + x1 + y1)) x0 = y0 = x1 = y1 = NAN;
    return Draw(kind, Span{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)},
                margin);
}

namespace {
// How far a pen's strokes may reach past the points they join (miter joins included).
template <typename P> TiledPaint::Span SpanOf(const P* points, int count) {
    TiledPaint::Span s{double(points[0].x), double(points[0].y), double(points[0].x),
                       double(points[0].y)};
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(points[i].x) + double(points[i].y);
    if (!std::isfinite(sum)) return {NAN, NAN, NAN, NAN};
    for (int i = 1; i < count; ++i) {
        s.left = std::min(s.left, double(points[i].x));
        s.right = std::max(s.right, double(points[i].x));
        s.top = std::min(s.top, double(points[i].y));
        s.bottom = std::max(s.bottom, double(points[i].y));
    }
    return s;
}
double PenMargin(const DrawPen& pen) { return 2.0 * std::max(pen.width, 1) + 2; }
double AaMargin(float width) { return 2.0 * double(std::max(width, 1.0f)) + 2; }
} // namespace

// ---- state: kept by the model while recording, which answers the queries ----

ImageDevice& TiledPaint::Target() const { return direct_ ? *back_ : *model_; }

int TiledPaint::Save() {
    if (!direct_) State(OpSave);
    return Target().Save();
}

void TiledPaint::Restore(int depth) {
    if (!direct_) State(OpRestore).a = depth;
    Target().Restore(depth);
    // Back at the outermost state the painter is settled.
    if (!direct_ && model_->Depth() == 0) settled_ = ops_.size();
}

DrawPen TiledPaint::SelectPen(const DrawPen& pen) {
    if (!direct_) State(OpPen).pen = pen;
    return Target().SelectPen(pen);
}

DrawBrush TiledPaint::SelectBrush(const DrawBrush& brush) {
    if (!direct_) State(OpBrush).brush = brush;
    return Target().SelectBrush(brush);
}

DrawPen TiledPaint::CurrentPen() const { return Target().CurrentPen(); }
DrawBrush TiledPaint::CurrentBrush() const { return Target().CurrentBrush(); }

int TiledPaint::SetRop2(int rop) {
    if (!direct_) State(OpRop).a = rop;
    return Target().SetRop2(rop);
}

int TiledPaint::Rop2() const { return Target().Rop2(); }

void TiledPaint::SetBrushOrigin(int x, int y) {
    if (!direct_) {
        Op& op = State(OpBrushOrigin);
        op.a = x;
        op.b = y;
    }
    Target().SetBrushOrigin(x, y);
}

void TiledPaint::SetClipRect(const DrawRect* rect) {
    if (!direct_) {
        if (rect)
            State(OpClip).rect = *rect;
        else
            State(OpNoClip);
    }
    Target().SetClipRect(rect);
}

void TiledPaint::SetWindowOrigin(int x, int y) {
    if (!direct_) {
        Op& op = State(OpOrigin);
        op.a = x;
        op.b = y;
    }
    Target().SetWindowOrigin(x, y);
}

DrawPoint TiledPaint::WindowOrigin() const { return Target().WindowOrigin(); }
int TiledPaint::Width() const { return back_->Width(); }
int TiledPaint::Height() const { return back_->Height(); }
int TiledPaint::BitsPerPixel() const { return back_->BitsPerPixel(); }

// ---- drawing ----

void TiledPaint::Ellipse(int left, int top, int right, int bottom) {
    if (direct_) return back_->Ellipse(left, top, right, bottom);
    Draw(OpEllipse, left, top, right, bottom, PenMargin(model_->CurrentPen())).rect = {
        left, top, right, bottom};
}

void TiledPaint::Rectangle(int left, int top, int right, int bottom) {
    if (direct_) return back_->Rectangle(left, top, right, bottom);
    Draw(OpRectangle, left, top, right, bottom, PenMargin(model_->CurrentPen())).rect = {
        left, top, right, bottom};
}

void TiledPaint::Polyline(const DrawPoint* points, int count) {
    if (direct_) return back_->Polyline(points, count);
    if (count < 1) return;
    const Span span = SpanOf(points, count);
    Op& op = Draw(OpPolyline, span, PenMargin(model_->CurrentPen()));
    op.a = count;
    op.index = points_.size();
    points_.insert(points_.end(), points, points + count);
}

void TiledPaint::Polygon(const DrawPoint* points, int count) {
    if (direct_) return back_->Polygon(points, count);
    if (count < 1) return;
    const Span span = SpanOf(points, count);
    Op& op = Draw(OpPolygon, span, PenMargin(model_->CurrentPen()));
    op.a = count;
    op.index = points_.size();
    points_.insert(points_.end(), points, points + count);
}

void TiledPaint::Arc(const DrawRect& box, DrawPoint start, DrawPoint end) {
    if (direct_) return back_->Arc(box, start, end);
    Op& op = Draw(OpArc, box.left, box.top, box.right, box.bottom, PenMargin(model_->CurrentPen()));
    op.rect = box;
    op.a = start.x, op.b = start.y, op.c = end.x, op.d = end.y;
}

void TiledPaint::Pie(const DrawRect& box, DrawPoint start, DrawPoint end) {
    if (direct_) return back_->Pie(box, start, end);
    Op& op = Draw(OpPie, box.left, box.top, box.right, box.bottom, PenMargin(model_->CurrentPen()));
    op.rect = box;
    op.a = start.x, op.b = start.y, op.c = end.x, op.d = end.y;
}

void TiledPaint::Chord(const DrawRect& box, DrawPoint start, DrawPoint end) {
    if (direct_) return back_->Chord(box, start, end);
    Op& op =
        Draw(OpChord, box.left, box.top, box.right, box.bottom, PenMargin(model_->CurrentPen()));
    op.rect = box;
    op.a = start.x, op.b = start.y, op.c = end.x, op.d = end.y;
}

void TiledPaint::FillRect(const DrawRect& rect, DrawColour colour) {
    if (direct_) return back_->FillRect(rect, colour);
    Op& op = Draw(OpFillRect, rect.left, rect.top, rect.right, rect.bottom, 1);
    op.rect = rect;
    op.colour = colour;
    settled_ = ops_.size();
}

bool TiledPaint::CopyFrom(DrawDevice& source, const DrawRect& rect) {
    if (direct_) return back_->CopyFrom(source, rect);
    if (!dynamic_cast<ImageDevice*>(&source) || rect.IsEmpty()) return false;
    Op& op = Draw(OpCopyFrom, rect.left, rect.top, rect.right, rect.bottom, 1);
    op.rect = rect;
    op.index = sources_.size();
    sources_.push_back(&source);
    return true;
}

void TiledPaint::ScrollPixels(int dx, int dy) {
    // Moves pixels across tiles: what is recorded goes first, the rest of the pass is direct.
    if (!direct_) GoDirect();
    back_->ScrollPixels(dx, dy);
}

bool TiledPaint::StretchImage(const DrawRect& rect, const QImage& image, bool andWithDestination) {
    if (direct_) return back_->StretchImage(rect, image, andWithDestination);
    if (rect.IsEmpty() || image.isNull()) return false;
    Op& op = Draw(OpStretch, rect.left, rect.top, rect.right, rect.bottom, 1);
    op.rect = rect;
    op.flag = andWithDestination;
    op.index = images_.size();
    images_.push_back(image);
    return true;
}

bool TiledPaint::StretchImage(const DrawRect& target, const QImage& source, const QRect& from,
                              int rop) {
    if (direct_) return back_->StretchImage(target, source, from, rop);
    if (source.isNull() || target.IsEmpty() || from.isEmpty()) return false;
    Op& op = Draw(OpStretchPart, target.left, target.top, target.right, target.bottom, 1);
    op.rect = target;
    op.from = from;
    op.a = rop;
    op.index = images_.size();
    images_.push_back(source);
    return true;
}

bool TiledPaint::AaLine(DrawPointF a, DrawPointF b, float width, DrawColour colour, bool dashed,
                        bool smooth) {
    if (direct_) return back_->AaLine(a, b, width, colour, dashed, smooth);
    Op& op = Draw(OpAaLine, a.x, a.y, b.x, b.y, AaMargin(width));
    op.x = a.x, op.y = a.y, op.w = b.x, op.h = b.y;
    op.width = width, op.colour = colour, op.flag = dashed, op.smooth = smooth;
    return true;
}

bool TiledPaint::AaPolyline(const DrawPointF* points, int count, float width, DrawColour colour,
                            bool dashed, bool smooth) {
    if (direct_) return back_->AaPolyline(points, count, width, colour, dashed, smooth);
    if (count < 2) return true;
    const Span span = SpanOf(points, count);
    Op& op = Draw(OpAaPolyline, span, AaMargin(width));
    op.a = count;
    op.index = pointsF_.size();
    op.width = width, op.colour = colour, op.flag = dashed, op.smooth = smooth;
    pointsF_.insert(pointsF_.end(), points, points + count);
    return true;
}

bool TiledPaint::AaEllipse(double x, double y, double w, double h, float width, DrawColour colour,
                           bool dashed, bool smooth) {
    if (direct_) return back_->AaEllipse(x, y, w, h, width, colour, dashed, smooth);
    Op& op = Draw(OpAaEllipse, x, y, x + w, y + h, AaMargin(width));
    op.x = x, op.y = y, op.w = w, op.h = h;
    op.width = width, op.colour = colour, op.flag = dashed, op.smooth = smooth;
    return true;
}

bool TiledPaint::AaFillEllipse(double x, double y, double w, double h, bool hatched,
                               DrawColour colour, DrawColour back, bool smooth) {
    if (direct_) return back_->AaFillEllipse(x, y, w, h, hatched, colour, back, smooth);
    Op& op = Draw(OpAaFillEllipse, x, y, x + w, y + h, 2);
    op.x = x, op.y = y, op.w = w, op.h = h;
    op.flag = hatched, op.colour = colour, op.back = back, op.smooth = smooth;
    return true;
}

bool TiledPaint::AaFillRect(double x, double y, double w, double h, DrawColour colour,
                            bool smooth) {
    if (direct_) return back_->AaFillRect(x, y, w, h, colour, smooth);
    Op& op = Draw(OpAaFillRect, x, y, x + w, y + h, 2);
    op.x = x, op.y = y, op.w = w, op.h = h;
    op.colour = colour, op.smooth = smooth;
    return true;
}

bool TiledPaint::AaFillPolygon(const DrawPointF* points, int count, DrawColour colour,
                               bool smooth) {
    if (direct_) return back_->AaFillPolygon(points, count, colour, smooth);
    if (count < 3) return true;
    const Span span = SpanOf(points, count);
    Op& op = Draw(OpAaFillPolygon, span, 2);
    op.a = count;
    op.index = pointsF_.size();
    op.colour = colour, op.smooth = smooth;
    pointsF_.insert(pointsF_.end(), points, points + count);
    return true;
}

bool TiledPaint::AaArc(double x, double y, double w, double h, double startDegrees,
                       double sweepDegrees, float width, DrawColour colour, bool dashed,
                       bool smooth) {
    if (direct_)
        return back_->AaArc(x, y, w, h, startDegrees, sweepDegrees, width, colour, dashed, smooth);
    Op& op = Draw(OpAaArc, x, y, x + w, y + h, AaMargin(width));
    op.x = x, op.y = y, op.w = w, op.h = h, op.start = startDegrees, op.sweep = sweepDegrees;
    op.width = width, op.colour = colour, op.flag = dashed, op.smooth = smooth;
    return true;
}
