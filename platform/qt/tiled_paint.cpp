#include "platform/qt/tiled_paint.h"

#include "platform/qt/draw_image.h"
#include "platform/qt/port_text_device.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <time.h>

namespace {

bool gEnabled = true;

// Tiles smaller than this are not worth a thread.
constexpr int kMinTileSide = 64;
// Balancing may narrow a tile over a crowded spot to this.
constexpr int kMinBalancedSide = 32;
constexpr int kMaxTiles = 32;
// A box edge past the buffer's far side is held to this; a larger buffer is drawn directly.
constexpr int kMaxSide = 32767;
// Fewer drawing calls than this are drawn on the GUI thread: waking the threads costs more.
size_t gMinimumDraws = 256;
// An aliased pass needs this many times as many: its calls are cheap, and Qt's plain shapes
// other than lines cost each tile they cross about what they cost the whole buffer.
constexpr size_t kAliasedDrawsFactor = 16;
// Drawing calls that pay for another thread.
constexpr size_t kDrawsPerThread = 1000;
// Tiles a thread takes in a pass, on average: more balance the work, but Qt's aliased lines cost
// much the same in every tile they cross, so plain passes take one a thread.
constexpr int kTilesPerThread = 2;
// Calls recorded before what is recorded is painted.
constexpr size_t kMostRecorded = 8192;
} // namespace
// Parts recorded ahead of the painting, at most.
constexpr int kParts = 16;
namespace {

// Threads that paint the tiles of a pass, the calling thread included.
constexpr int kMaxThreads = 16;
int Threads() {
    return std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, kMaxThreads);
}
// Tiles are cut as for this many threads at most: more, smaller tiles cost every text and line
// that crosses them more, while threads beyond it still help with a crowded pass's tiles.
constexpr int kTileThreads = 8;

// Runs job(0) .. job(jobs - 1) on Qt's pool and the calling thread, which takes jobs as well;
// only threads free now are asked for, so that the pass never waits on other work.
void RunJobs(int jobs, int threads, const std::function<void(int)>& job) {
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next.fetch_add(1); i < jobs; i = next.fetch_add(1))
            job(i);
    };
    QSemaphore done;
    QThreadPool* pool = QThreadPool::globalInstance();
    int helpers = 0;
    for (const int most = std::min(jobs, threads) - 1; helpers < most; ++helpers)
        if (!pool->tryStart([&] {
                work();
                done.release();
            }))
            break;
    work();
    // The jobs' data lives on this stack: every helper must be done with it.
    done.acquire(helpers);
}

// The drawing calls; state calls are not recorded: each drawing call keeps the state it was
// made in.
enum OpKind {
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
    OpText,
    OpAaMark, // a filled ellipse and its outline, one call after the other
};
// A mark's outline is dashed, smooth.
constexpr uint32_t kMarkDashed = 1, kMarkSmooth = 2;

} // namespace

// A cache line, so that each call a tile meets takes one to fetch.
struct alignas(64) TiledPaint::Op {
    uint8_t kind;
    bool flag = false, smooth = false;
    float width = 0;
    uint32_t index = 0; // into the points (an arc's angles), images, sources or text calls
    uint32_t state = 0; // the state recorded with the call
    DrawColour colour = 0, back = 0;
    int a = 0; // a count, a raster operation or a start's x
    union {
        struct {
            DrawRect rect;
            int b, c, d, e; // the rest of a start and an end, or the part of an image
        };
        struct {
            double x, y, w, h;
        };
    };
};

// The device pixels a drawing call may touch, held to -1..32767.
struct Box {
    int16_t left, top, right, bottom;
};

// What a part of a pass recorded: its calls, the pixels each may touch, and what the calls
// refer to.
struct TiledPaint::Part {
    std::vector<Op> ops;
    // Apart from the calls, so that each tile finds the calls it meets in a short scan (the
    // GUI thread only writes them down).
    std::vector<Box> boxes;
    std::vector<DrawPoint> points;
    std::vector<DrawPointF> pointsF;
    std::vector<QImage> images;
    std::vector<DrawDevice*> sources;
    std::vector<PortDeviceCallPtr> calls;
    std::vector<std::shared_ptr<const PortFont>> fonts; // those the calls draw with
    std::vector<ImageDevice::State> states; // the states drawing calls were recorded with
    void Clear() {
        ops.clear();
        boxes.clear();
        points.clear();
        pointsF.clear();
        images.clear();
        sources.clear();
        calls.clear();
        fonts.clear();
        states.clear();
    }
};

// The parts the pool's threads paint while the GUI thread records the next ones. Every tile
// draws the parts in the order they were recorded, but not in step with the other tiles: a
// crowded tile does not hold the others back.
struct TiledPaint::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    int tiles = 0;
    uint64_t published = 0;     // parts handed over, numbered from 0 in the pass
    std::vector<uint64_t> turn; // each tile's next part
    std::vector<char> busy;     // whether a thread is painting the tile
    int left[kParts] = {};      // jobs of the part in each slot not yet painted
    int active = 0;             // helpers on the pool's threads
};

void TiledPaintSetEnabled(bool on) { gEnabled = on; }
void TiledPaintSetMinimumDraws(size_t draws) { gMinimumDraws = draws; }
size_t TiledPaintMinimumDraws() { return gMinimumDraws; }
bool TiledPaintEnabled() { return gEnabled; }

TiledPaint::TiledPaint() : queue_(std::make_unique<Queue>()) {
    for (int i = 0; i < kParts; ++i)
        records_.push_back(std::make_unique<Part>());
}

TiledPaint::~TiledPaint() {
    Land();
    PortDeviceFree(recorder_);
}

namespace {
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Moves the inner edges of strips over lo..hi halfway toward sharing the strips' costs (seconds
// the last pass took in each, taken as spread evenly over its pixels) out equally, no strip
// narrower than the smallest tile. Nothing moves when nothing was measured.
void BalanceEdges(std::vector<int>& edges, const std::vector<double>& cost, int lo, int hi) {
    const size_t n = cost.size();
    double total = 0;
    for (double c : cost)
        total += c;
    if (n < 2 || total <= 0 || edges.size() != n + 1) return;
    std::vector<int> next(edges);
    double before = 0; // cost of the strips left of strip j
    size_t j = 0;
    for (size_t k = 1; k < n; ++k) {
        const double share = total * double(k) / double(n);
        while (j + 1 < n && before + cost[j] < share)
            before += cost[j++];
        const int from = j == 0 ? lo : std::clamp(edges[j], lo, hi);
        const int to = j + 1 == n ? hi : std::clamp(edges[j + 1], lo, hi);
        const double within = cost[j] > 0 ? std::clamp((share - before) / cost[j], 0.0, 1.0) : 0;
        const double at = from + within * (to - from);
        next[k] = int(std::lround((std::clamp(edges[k], lo, hi) + at) / 2));
    }
    // Every strip keeps the smallest side where the area has room for it.
    for (size_t k = 1; k < n; ++k)
        next[k] = std::max(next[k], (k == 1 ? lo : next[k - 1]) + kMinBalancedSide);
    for (size_t k = n - 1; k >= 1; --k)
        next[k] = std::min(next[k], (k + 1 == n ? hi : next[k + 1]) - kMinBalancedSide);
    for (size_t k = 1; k < n; ++k)
        edges[k] = std::clamp(next[k], lo, hi);
}
} // namespace

bool TiledPaint::Begin(ImageDevice* back, const DrawRect& area, bool aliased) {
    Land();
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
    aliased_ = aliased;
    // As many threads as the last pass's calls paid for (a drag's passes are much alike): a
    // small pass cut in tiles for every thread pays in each tile for the lines that cross it.
    // A plain pass's calls are cheap: a thread takes twice as many. With every pass shared out
    // (no minimum), every thread's.
    const size_t perThread = kDrawsPerThread * (aliased ? 2 : 1);
    const int threads =
        lastPassDraws_ > 0 && gMinimumDraws > 0
            ? int(std::min<size_t>(size_t(Threads()), lastPassDraws_ / perThread + 1))
            : Threads();
    const int most = std::min(kMaxTiles, std::min(std::max(threads, 2), kTileThreads) *
                                             (aliased ? 1 : kTilesPerThread));
    passDraws_ = 0;
    const double across =
        std::sqrt(double(most) * std::max(area_.Width(), 1) / std::max(area_.Height(), 1));
    const int mostColumns = std::clamp(area_.Width() / kMinTileSide, 1, most);
    columns_ = std::clamp(int(std::lround(across)), 1, mostColumns);
    rows_ = std::clamp(most / columns_, 1, std::max(area_.Height() / kMinTileSide, 1));
    // Rounding may leave threads without a tile (5 columns of one row for eight): the rows are
    // widened to use them.
    columns_ = std::clamp(most / rows_, columns_, mostColumns);
    const int tiles = columns_ * rows_;
    if (tiles < 2) return false;
    const QImage& image = back->Image();
    if (image.constBits() != tileBits_ || image.width() != tileWidth_ ||
        image.height() != tileHeight_ || int(tiles_.size()) < tiles) {
        tiles_.clear();
        // The tiles write the buffer's own pixels: no copy may be detached for them.
        auto* bits = const_cast<uchar*>(image.constBits());
        for (int i = 0; i < most; ++i) {
            tiles_.push_back(std::make_unique<ImageDevice>(bits, image.width(), image.height(),
                                                           image.bytesPerLine()));
            tiles_.back()->TextDevice(); // made here: it takes the application's font
        }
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
    // A pass over the same area as the last one (a drag) takes the last one's edges, moved so
    // that each column and each row of tiles takes about the same time: a crowded spot gets
    // narrower tiles. Any other pass starts from even ones.
    const bool again = balanced_.columns == columns_ && balanced_.rows == rows_ &&
                       balanced_.area == area_ && balanced_.width == back->Width() &&
                       balanced_.height == back->Height() && tileCost_.size() == size_t(tiles);
    // Each column's rows are balanced on their own, so that a crowded spot's tile is small
    // both ways, not only a strip through it.
    if (again) {
        std::vector<double> across(size_t(columns_), 0.0), down(size_t(rows_), 0.0);
        for (int i = 0; i < tiles; ++i)
            across[size_t(i % columns_)] += tileCost_[size_t(i)];
        BalanceEdges(columnEdges_, across, area_.left, area_.right);
        for (int c = 0; c < columns_; ++c) {
            for (int r = 0; r < rows_; ++r)
                down[size_t(r)] = tileCost_[size_t(r * columns_ + c)];
            BalanceEdges(rowEdges_[size_t(c)], down, area_.top, area_.bottom);
        }
    } else {
        columnEdges_.assign(size_t(columns_) + 1, 0);
        for (int c = 1; c < columns_; ++c)
            columnEdges_[size_t(c)] = area_.left + area_.Width() * c / columns_;
        std::vector<int> rows(size_t(rows_) + 1, 0);
        for (int r = 1; r < rows_; ++r)
            rows[size_t(r)] = area_.top + area_.Height() * r / rows_;
        rowEdges_.assign(size_t(columns_), rows);
        balanced_ = {columns_, rows_, area_, back->Width(), back->Height()};
    }
    // The outer tiles reach the buffer's edges, should a call lift the pass's clip.
    columnEdges_.back() = back->Width();
    for (auto& rows : rowEdges_)
        rows.back() = back->Height();
    tileCost_.assign(size_t(tiles), 0.0);
    for (int i = 0; i < tiles; ++i) {
        const DrawRect r = TileRect(i);
        tiles_[size_t(i)]->SetTile(r.left, r.top, r.right, r.bottom);
        tiles_[size_t(i)]->CopyStateFrom(*back_);
    }
    model_->CopyStateFrom(*back_);
    if (!recorder_) recorder_ = PortDeviceNewRecorder(this);
    PortDeviceCopyState(recorder_, back_->TextDevice());
    ClearRecord();
    return true;
}

DrawRect TiledPaint::TileRect(int i) const {
    const size_t c = size_t(i % columns_), r = size_t(i / columns_);
    return {columnEdges_[c], rowEdges_[c][r], columnEdges_[c + 1], rowEdges_[c][r + 1]};
}

std::vector<DrawRect> TiledPaint::TileRects() const {
    std::vector<DrawRect> rects;
    for (int i = 0; back_ && i < columns_ * rows_; ++i)
        rects.push_back(TileRect(i));
    return rects;
}

void TiledPaint::Finish() {
    if (!back_) return;
    lastPassDraws_ = direct_ ? 0 : passDraws_ + draws_;
    Part& r = Rec();
    if (!direct_ && queue_->published > 0 && r.sources.empty() && !r.ops.empty()) {
        // Parts are being painted: the last joins them, so each tile goes on to it when done
        // with the others rather than all waiting for the slowest.
        Publish();
        Land();
    } else {
        Land();
        if (!direct_ && draws_ < gMinimumDraws * (aliased_ ? kAliasedDrawsFactor : 1)) {
            // Too little to draw for waking the threads: the buffer's device draws it all.
            uint32_t state = UINT32_MAX;
            for (const Op& op : r.ops) {
                if (op.state != state) {
                    state = op.state;
                    back_->SetState(r.states[state]);
                }
                Replay(r, *back_, op);
            }
        } else if (!direct_) {
            Play(r);
        }
    }
    if (!direct_) {
        // The buffer's device ends the pass in the state the calls left.
        back_->CopyStateFrom(*model_);
        ClearRecord();
    }
    // Fonts and colours chosen during the pass stay chosen, as on the buffer's own device.
    PortDeviceCopyState(back_->TextDevice(), recorder_);
    back_ = nullptr;
}

void TiledPaint::ClearRecord() {
    Rec().Clear();
    draws_ = 0;
}

void TiledPaint::Replay(const Part& r, ImageDevice& d, const Op& op) const {
    switch (op.kind) {
    case OpEllipse:
        d.Ellipse(op.rect.left, op.rect.top, op.rect.right, op.rect.bottom);
        break;
    case OpRectangle:
        d.Rectangle(op.rect.left, op.rect.top, op.rect.right, op.rect.bottom);
        break;
    case OpPolyline:
        d.Polyline(&r.points[op.index], op.a);
        break;
    case OpPolygon:
        d.Polygon(&r.points[op.index], op.a);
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
        d.CopyFrom(*r.sources[op.index], op.rect);
        break;
    case OpStretch:
        d.StretchImage(op.rect, r.images[op.index], op.flag);
        break;
    case OpStretchPart:
        d.StretchImage(op.rect, r.images[op.index], QRect(op.b, op.c, op.d, op.e), op.a);
        break;
    case OpAaLine:
        d.AaLine({op.x, op.y}, {op.w, op.h}, op.width, op.colour, op.flag, op.smooth);
        break;
    case OpAaPolyline:
        d.AaPolyline(&r.pointsF[op.index], op.a, op.width, op.colour, op.flag, op.smooth);
        break;
    case OpAaEllipse:
        d.AaEllipse(op.x, op.y, op.w, op.h, op.width, op.colour, op.flag, op.smooth);
        break;
    case OpAaFillEllipse:
        d.AaFillEllipse(op.x, op.y, op.w, op.h, op.flag, op.colour, op.back, op.smooth);
        break;
    case OpAaMark:
        d.AaFillEllipse(op.x, op.y, op.w, op.h, op.flag, op.colour, op.back, op.smooth);
        d.AaEllipse(op.x, op.y, op.w, op.h, op.width, DrawColour(op.a), op.index & kMarkDashed,
                    op.index & kMarkSmooth);
        break;
    case OpAaFillRect:
        d.AaFillRect(op.x, op.y, op.w, op.h, op.colour, op.smooth);
        break;
    case OpAaFillPolygon:
        d.AaFillPolygon(&r.pointsF[op.index], op.a, op.colour, op.smooth);
        break;
    case OpAaArc:
        d.AaArc(op.x, op.y, op.w, op.h, r.pointsF[op.index].x, r.pointsF[op.index].y, op.width,
                op.colour, op.flag, op.smooth);
        break;
    case OpText:
        PortDeviceReplay(d.TextDevice(), *r.calls[op.index]);
        break;
    }
}

void TiledPaint::PaintTile(const Part& r, int i) {
    // One thread paints a tile at a time, the parts in turn: its time adds up unshared. The
    // thread's own time, so that a busy machine's other work does not count.
    struct Timed {
        double& cost;
        double start = ThreadSeconds();
        ~Timed() { cost += ThreadSeconds() - start; }
    } timed{tileCost_[size_t(i)]};
    ImageDevice& tile = *tiles_[size_t(i)];
    // Every drawing call sets the painter up from the state it was recorded with, so the tile
    // needs no other state call, and the calls it leaves out change nothing for the ones it
    // draws.
    uint32_t state = UINT32_MAX;
    const DrawRect t = TileRect(i);
    const size_t n = r.boxes.size();
    auto meetFrom = [&](size_t j) {
        for (; j < n; ++j) {
            const Box& b = r.boxes[j];
            if (b.right > t.left && b.left < t.right && b.bottom > t.top && b.top < t.bottom) break;
        }
        return j;
    };
    // The calls and states were written by the recording thread: each is asked for two
    // calls ahead of its drawing, its state and a text's own record one call ahead.
    size_t j = meetFrom(0), next = j < n ? meetFrom(j + 1) : n;
    if (j < n) __builtin_prefetch(&r.ops[j]);
    while (j < n) {
        const size_t after = next < n ? meetFrom(next + 1) : n;
        if (after < n) __builtin_prefetch(&r.ops[after]);
        if (next < n) {
            const Op& ahead = r.ops[next];
            __builtin_prefetch(&r.states[ahead.state]);
            if (ahead.kind == OpText) PortDeviceCallAhead(*r.calls[ahead.index]);
        }
        const Op& op = r.ops[j];
        if (op.state != state) {
            state = op.state;
            tile.SetState(r.states[state]);
        }
        Replay(r, tile, op);
        j = next;
        next = after;
    }
}

void TiledPaint::Play(Part& r) {
    if (r.ops.empty()) return;
    // A thread for so many calls: waking more costs more than they would save.
    const int threads = std::min(std::max(int(r.ops.size() / kDrawsPerThread) + 1, 2), Threads());
    RunJobs(columns_ * rows_, threads, [this, &r](int i) { PaintTile(r, i); });
}

void TiledPaint::Work(bool helper) {
    Queue& q = *queue_;
    std::unique_lock lock(q.mutex);
    // The tile furthest behind that no thread is painting and that has a part to paint; a
    // thread never waits on a tile another one paints while other tiles have work.
    auto next = [&q] {
        int pick = -1;
        for (int t = 0; t < q.tiles; ++t)
            if (!q.busy[size_t(t)] && q.turn[size_t(t)] < q.published &&
                (pick < 0 || q.turn[size_t(t)] < q.turn[size_t(pick)]))
                pick = t;
        return pick;
    };
    auto caughtUp = [&q] {
        for (int t = 0; t < q.tiles; ++t)
            if (q.turn[size_t(t)] < q.published) return false;
        return true;
    };
    for (;;) {
        const int tile = next();
        if (tile < 0) {
            // A helper goes back to the pool when there is nothing to take (the GUI thread may
            // wait on the pool meanwhile); the GUI thread waits for every tile and helper.
            if (helper) {
                --q.active;
                q.changed.notify_all();
                return;
            }
            if (q.active == 0 && caughtUp()) return;
            q.changed.wait(lock);
            continue;
        }
        const uint64_t part = q.turn[size_t(tile)];
        q.busy[size_t(tile)] = 1;
        lock.unlock();
        PaintTile(*records_[size_t(part % kParts)], tile);
        lock.lock();
        q.busy[size_t(tile)] = 0;
        q.turn[size_t(tile)] = part + 1;
        --q.left[part % kParts];
        q.changed.notify_all();
    }
}

void TiledPaint::Publish() {
    Queue& q = *queue_;
    const int jobs = columns_ * rows_;
    int wanted = 0;
    {
        std::lock_guard lock(q.mutex);
        if (q.published == 0) {
            q.tiles = jobs;
            q.turn.assign(size_t(jobs), 0);
            q.busy.assign(size_t(jobs), 0);
        }
        q.left[q.published % kParts] = jobs;
        ++q.published;
        // Threads beyond the tiles' own number join when the tiles fall behind the recording:
        // a pass that keeps up does not pay for waking them.
        const uint64_t slowest = *std::min_element(q.turn.begin(), q.turn.end());
        const int threads =
            q.published - slowest > 2 ? Threads() : std::min(Threads(), kTileThreads);
        wanted = std::min(jobs, threads) - q.active;
        q.active += std::max(wanted, 0);
    }
    q.changed.notify_all();
    // The pool's threads paint while this thread goes on recording; with none free the parts
    // are painted here and now.
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < wanted; ++i)
        if (!pool->tryStart([this] { Work(true); })) {
            std::lock_guard lock(q.mutex);
            q.active -= wanted - i;
            break;
        }
    bool alone = false;
    {
        std::lock_guard lock(q.mutex);
        alone = q.active == 0;
    }
    if (alone) Land();
}

void TiledPaint::Land() {
    Queue& q = *queue_;
    if (q.published == 0) return;
    // This thread takes what jobs are left, then waits for those the others took.
    Work(false);
    q.published = 0;
    for (int i = 0; i < kParts; ++i) {
        q.left[i] = 0;
        if (i != recording_) records_[size_t(i)]->Clear();
    }
    // The numbering starts again: the record being made is the first.
    std::swap(records_[0], records_[size_t(recording_)]);
    recording_ = 0;
}

void TiledPaint::PlayPart() {
    Part& r = Rec();
    if (!r.sources.empty()) {
        // A copy from another device is painted now, before the recording goes on to change
        // it, after every part before it.
        Land();
        Play(r);
        r.Clear();
    } else {
        Publish();
        Queue& q = *queue_;
        recording_ = int(q.published % kParts);
        // The next record is free once the threads have painted the part it last held.
        {
            std::unique_lock lock(q.mutex);
            q.changed.wait(lock, [&] { return q.left[recording_] == 0; });
        }
        Rec().Clear();
    }
    passDraws_ += draws_;
    draws_ = 0;
    // The buffer's device takes the state the calls left, as at the end of a pass, should the
    // rest of the pass be drawn on it.
    back_->CopyStateFrom(*model_);
}

void TiledPaint::GoDirect() {
    // What was recorded is painted; from here the buffer's own device draws, in the state the
    // calls left.
    Land();
    Play(Rec());
    back_->CopyStateFrom(*model_);
    ClearRecord();
    direct_ = true;
}

PortDevice* TiledPaint::TextDevice() { return back_ ? recorder_ : nullptr; }

void TiledPaint::Record(PortDeviceCallPtr call, const QRect& reach,
                        const std::shared_ptr<const PortFont>* font) {
    if (!back_ || reach.isEmpty()) return;
    if (direct_) return PortDeviceReplay(back_->TextDevice(), *call);
    Op& op = Draw(OpText,
                  Span{double(reach.left()), double(reach.top()), double(reach.right()) + 1,
                       double(reach.bottom()) + 1},
                  1);
    Part& r = Rec();
    op.index = r.calls.size();
    r.calls.push_back(std::move(call));
    // Texts take turns among a few fonts: each is held about once a part.
    if (!font || !*font) return;
    const auto newest = r.fonts.rbegin();
    const auto end = newest + std::min<ptrdiff_t>(ptrdiff_t(r.fonts.size()), 8);
    if (std::find(newest, end, *font) == end) r.fonts.push_back(*font);
}

void TiledPaint::StateChanged() { stateChanged_ = true; }

namespace {
bool SameState(const ImageDevice::State& a, const ImageDevice::State& b) {
    return a.pen.style == b.pen.style && a.pen.width == b.pen.width &&
           a.pen.colour == b.pen.colour && a.brush.style == b.brush.style &&
           a.brush.colour == b.brush.colour && a.rop == b.rop &&
           a.brushOrigin.x == b.brushOrigin.x && a.brushOrigin.y == b.brushOrigin.y &&
           a.clipped == b.clipped && a.clip == b.clip && a.origin.x == b.origin.x &&
           a.origin.y == b.origin.y;
}
// A box edge rounded outward and held to -1..32767, which keeps how it meets any tile; a side
// that is not a number reaches every tile (such a coordinate could land anywhere). Rounded by
// hand: the floor and ceiling of the baseline instruction set are calls.
int16_t HeldLow(double v) {
    if (!(v > 0)) return -1;
    return v < 32767 ? int16_t(int(v)) : int16_t(32767);
}
int16_t HeldHigh(double v) {
    if (!(v < 32766)) return 32767;
    return v > -1 ? int16_t(int(v) + 2) : int16_t(-1);
}
} // namespace

namespace {
// The device pixels a call over the span, widened by margin, may touch, and so the tiles it
// meets.
Box BoxOf(const TiledPaint::Span& span, double margin, DrawPoint origin) {
    return {HeldLow(span.left - margin - origin.x), HeldLow(span.top - margin - origin.y),
            HeldHigh(span.right + margin - origin.x), HeldHigh(span.bottom + margin - origin.y)};
}
} // namespace

TiledPaint::Op& TiledPaint::Draw(int kind, const Span& span, double margin) {
    // A pass of many objects is painted in parts: what is recorded stays within a bound, not
    // in proportion to the objects (each call's record takes over 100 bytes).
    if (Rec().ops.size() >= kMostRecorded ||
        Rec().points.size() + Rec().pointsF.size() >= kMostRecorded * 8)
        PlayPart();
    Part& r = Rec();
    if (r.states.empty() || stateChanged_) {
        // Objects save, set and restore their pens around each call: a state like the last is
        // not kept again, and the tiles do not set their painters up anew for it.
        const ImageDevice::State& now = model_->CurrentState();
        if (r.states.empty() || !SameState(r.states.back(), now)) r.states.push_back(now);
        stateChanged_ = false;
    }
    ++draws_;
    // Copied from a blank one: zeroing it in place takes a slow string store.
    static_assert(sizeof(Op) == 64);
    static const Op kBlank{};
    Op& op = r.ops.emplace_back(kBlank);
    op.kind = uint8_t(kind);
    op.state = uint32_t(r.states.size() - 1);
    r.boxes.push_back(BoxOf(span, margin, model_->WindowOrigin()));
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

int TiledPaint::Save() { return Target().Save(); }

void TiledPaint::Restore(int depth) {
    StateChanged();
    Target().Restore(depth);
}

DrawPen TiledPaint::SelectPen(const DrawPen& pen) {
    StateChanged();
    return Target().SelectPen(pen);
}

DrawBrush TiledPaint::SelectBrush(const DrawBrush& brush) {
    StateChanged();
    return Target().SelectBrush(brush);
}

DrawPen TiledPaint::CurrentPen() const { return Target().CurrentPen(); }
DrawBrush TiledPaint::CurrentBrush() const { return Target().CurrentBrush(); }

int TiledPaint::SetRop2(int rop) {
    StateChanged();
    return Target().SetRop2(rop);
}

int TiledPaint::Rop2() const { return Target().Rop2(); }

void TiledPaint::SetBrushOrigin(int x, int y) {
    StateChanged();
    Target().SetBrushOrigin(x, y);
}

void TiledPaint::SetClipRect(const DrawRect* rect) {
    StateChanged();
    Target().SetClipRect(rect);
}

void TiledPaint::SetWindowOrigin(int x, int y) {
    StateChanged();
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
    op.index = Rec().points.size();
    Rec().points.insert(Rec().points.end(), points, points + count);
}

void TiledPaint::Polygon(const DrawPoint* points, int count) {
    if (direct_) return back_->Polygon(points, count);
    if (count < 1) return;
    const Span span = SpanOf(points, count);
    Op& op = Draw(OpPolygon, span, PenMargin(model_->CurrentPen()));
    op.a = count;
    op.index = Rec().points.size();
    Rec().points.insert(Rec().points.end(), points, points + count);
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
}

bool TiledPaint::CopyFrom(DrawDevice& source, const DrawRect& rect) {
    if (direct_) return back_->CopyFrom(source, rect);
    if (!dynamic_cast<ImageDevice*>(&source) || rect.IsEmpty()) return false;
    Op& op = Draw(OpCopyFrom, rect.left, rect.top, rect.right, rect.bottom, 1);
    op.rect = rect;
    op.index = Rec().sources.size();
    Rec().sources.push_back(&source);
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
    op.index = Rec().images.size();
    Rec().images.push_back(image);
    return true;
}

bool TiledPaint::StretchImage(const DrawRect& target, const QImage& source, const QRect& from,
                              int rop) {
    if (direct_) return back_->StretchImage(target, source, from, rop);
    if (source.isNull() || target.IsEmpty() || from.isEmpty()) return false;
    Op& op = Draw(OpStretchPart, target.left, target.top, target.right, target.bottom, 1);
    op.rect = target;
    op.b = from.x(), op.c = from.y(), op.d = from.width(), op.e = from.height();
    op.a = rop;
    op.index = Rec().images.size();
    Rec().images.push_back(source);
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
    op.index = Rec().pointsF.size();
    op.width = width, op.colour = colour, op.flag = dashed, op.smooth = smooth;
    Rec().pointsF.insert(Rec().pointsF.end(), points, points + count);
    return true;
}

bool TiledPaint::AaEllipse(double x, double y, double w, double h, float width, DrawColour colour,
                           bool dashed, bool smooth) {
    if (direct_) return back_->AaEllipse(x, y, w, h, width, colour, dashed, smooth);
    Part& r = Rec();
    if (!r.ops.empty() && !stateChanged_ && std::isfinite(x + y + w + h)) {
        // A point mark's outline right after its fill, in the same state: one call for both
        // halves what the mark costs to record and to find in every tile. The outline reaches
        // further.
        Op& fill = r.ops.back();
        if (fill.kind == OpAaFillEllipse && fill.x == x && fill.y == y && fill.w == w &&
            fill.h == h) {
            fill.kind = OpAaMark;
            fill.width = width;
            fill.a = int(colour);
            fill.index = (dashed ? kMarkDashed : 0) | (smooth ? kMarkSmooth : 0);
            const Span span{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w),
                            std::max(y, y + h)};
            r.boxes.back() = BoxOf(span, AaMargin(width), model_->WindowOrigin());
            return true;
        }
    }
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
    op.index = Rec().pointsF.size();
    op.colour = colour, op.smooth = smooth;
    Rec().pointsF.insert(Rec().pointsF.end(), points, points + count);
    return true;
}

bool TiledPaint::AaArc(double x, double y, double w, double h, double startDegrees,
                       double sweepDegrees, float width, DrawColour colour, bool dashed,
                       bool smooth) {
    if (direct_)
        return back_->AaArc(x, y, w, h, startDegrees, sweepDegrees, width, colour, dashed, smooth);
    Op& op = Draw(OpAaArc, x, y, x + w, y + h, AaMargin(width));
    op.x = x, op.y = y, op.w = w, op.h = h;
    op.index = Rec().pointsF.size();
    Rec().pointsF.push_back({startDegrees, sweepDegrees});
    op.width = width, op.colour = colour, op.flag = dashed, op.smooth = smooth;
    return true;
}
