// Formatted-text layout and drawing with the real fonts: labels drawn every frame, long
// captions wrapped, and the lazy re-layout of a long row after one edit. Sizes grow so that
// worse than linear growth shows in the time per item.
#include "engine/mfs/mfs_layout.h"

#include "bench/bench_support.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_markup.h"
#include "platform/qt/port_text_device.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

MfsNode* ParseTree(const std::string& markup) {
    MfsNode* tree = nullptr;
    MfsParseN(&tree, markup.data(), markup.size(), nullptr);
    return tree;
}

MfsPort PortOn(ViewCanvas* canvas, int x, int y) {
    MfsPort p{};
    p.device = canvas;
    MfsStyleInit(&p.style, 1);
    p.style.attr[MfsStyleSize] = 12;
    p.style.attr[MfsStyleLevel] = 0;
    p.penX = static_cast<int16_t>(x);
    p.penY = static_cast<int16_t>(y);
    return p;
}

// Labels as measurements show them, measured once and drawn every iteration.
void BM_DrawLabels(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    PortDevice* device = PortDeviceNew(&painter);
    ViewCanvas canvas{device, nullptr, 0, 0};
    std::vector<MfsNode*> labels;
    for (int i = 0; i < count; ++i) {
        std::string m =
            "<H<SO2<T'A" + std::to_string(i % 100) + "'>><T' = 3.14 cm'><+<T''><T'2'>><T' '><!70>>";
        labels.push_back(ParseTree(m));
        MfsPort p = PortOn(&canvas, 0, 0);
        MfsMeasure(labels.back(), &p);
    }
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            MfsPort p = PortOn(&canvas, (i * 37) % 700, 20 + (i * 13) % 560);
            MfsDraw(labels[i], &p);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    for (MfsNode* n : labels)
        MfsNodeFree(n);
    PortDeviceFree(device);
    MfsFreeDrawingCaches();
}
BENCHMARK(BM_DrawLabels)->RangeMultiplier(10)->Range(10, 10000);

// The reference for the labels: Qt drawing the same strings in the label font, with the
// superscript in a smaller one.
void BM_QtDrawsLabelStrings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    QFont small = font;
    small.setPixelSize(8);
    std::vector<QString> names, values;
    for (int i = 0; i < count; ++i) {
        names.push_back("A" + QString::number(i % 100));
        values.push_back(" = 3.14 cm");
    }
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const QPointF at((i * 37) % 700, 20 + (i * 13) % 560);
            painter.setFont(font);
            painter.drawText(at, names[i]);
            painter.drawText(at + QPointF(20, 0), values[i]);
            painter.setFont(small);
            painter.drawText(at + QPointF(70, -5), QStringLiteral("2"));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QtDrawsLabelStrings)->RangeMultiplier(10)->Range(10, 10000);

// A caption of n words wrapped at 300 pixels from scratch.
void BM_WrapCaption(benchmark::State& state) {
    const int words = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < words; ++i)
        text += (i ? " word" : "word") + std::to_string(i % 10);
    PortDevice* device = PortDeviceNew(nullptr);
    ViewCanvas canvas{device, nullptr, 0, 0};
    for (auto _ : state) {
        MfsNode* tree = ParseTree("<T'" + text + "'>");
        MfsParagraphSetWrap(&tree, 300, 1);
        MfsPort p = PortOn(&canvas, 0, 0);
        MfsMeasure(tree, &p);
        benchmark::DoNotOptimize(tree->box.width);
        MfsNodeFree(tree);
    }
    state.SetItemsProcessed(state.iterations() * words);
    PortDeviceFree(device);
    MfsFreeDrawingCaches();
}
BENCHMARK(BM_WrapCaption)->RangeMultiplier(4)->Range(16, 4096);

// One run of a long row changes; only it and the row are laid out again.
void BM_RelayoutAfterEdit(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    std::string m = "<H";
    for (int i = 0; i < runs; ++i)
        m += i % 2 ? "<T'abc'>" : "<SW2<T'de'>>";
    m += ">";
    MfsNode* tree = ParseTree(m);
    PortDevice* device = PortDeviceNew(nullptr);
    ViewCanvas canvas{device, nullptr, 0, 0};
    MfsPort p = PortOn(&canvas, 0, 0);
    MfsMeasure(tree, &p);
    MfsNode* middle = MfsChildAt(tree, runs / 2 | 1);
    int flip = 0;
    for (auto _ : state) {
        MfsTextSet(middle, flip ? "abc" : "abcd", flip ? 3 : 4);
        flip ^= 1;
        MfsMeasure(tree, &p);
    }
    state.SetItemsProcessed(state.iterations());
    MfsNodeFree(tree);
    PortDeviceFree(device);
    MfsFreeDrawingCaches();
}
BENCHMARK(BM_RelayoutAfterEdit)->RangeMultiplier(10)->Range(10, 10000);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
