// Saving and opening generated documents of 1 000 to 100 000 objects through memory streams:
// bytes and time per object must stay flat as documents grow.
#include "bench/bench_support.h"
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/stream.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "tests/support/engine_env.h"
#include "tests/support/memory_stream.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

// A page of count objects: runs of a free point, the segment from the previous point and its
// midpoint, every tenth point with a label of its own.
DocumentRecord* Generate(int count) {
    DocumentRecord* d = nullptr;
    DocCreate(&d, nullptr);
    SketchRecord* page = nullptr;
    DocAddPage(d, &page, DocArrayPages, nullptr);
    SketchCurrentScope scope(page);
    ObjectRecord* previous = nullptr;
    for (int i = 0; i < count;) {
        int16_t code;
        ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(p, (i * 7) % 900, (i * 13) % 700, 1, nullptr, 0);
        if (i % 30 == 0) {
            std::snprintf(p->label.inlineText, sizeof p->label.inlineText, "P%d", i % 1000);
            p->label.level = 3;
            p->label.shown = 1;
        }
        ++i;
        if (previous && i + 2 <= count) {
            ObjectRecord* s = Build(ProdSegment, previous, p);
            Build(ProdMidpoint, s, nullptr);
            i += 2;
        }
        previous = p;
    }
    return d;
}

std::vector<uint8_t> Save(DocumentRecord* d) {
    int status = 0;
    return testsupport::WriteMemory([&](StreamHandle h) { return DocWriteStream(h, d, 0); },
                                    &status);
}

void PerObject(benchmark::State& state, int count, size_t bytes) {
    state.counters["bytes_per_object"] = double(bytes) / count;
    state.counters["time_per_object"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SaveDocument(benchmark::State& state) {
    const int count = int(state.range(0));
    DocumentRecord* d = Generate(count);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> b = Save(d);
        bytes = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    PerObject(state, count, bytes);
    DocFree(d);
}

// Opens the document on the stream and closes the stream; freeing the document is not timed:
// freeing a sketch's lists one by one is the pointer pool's own cost and is measured apart.
void OpenAndFree(benchmark::State& state, StreamHandle h) {
    DocumentRecord* d = nullptr;
    int copy = 0;
    char* message = nullptr;
    int status = DocOpenStream(h, &d, &copy, nullptr, &message, 0);
    if (status) state.SkipWithError("the document did not open cleanly");
    StreamClose(h, nullptr);
    MemFree(message);
    state.PauseTiming();
    DocFree(d);
    state.ResumeTiming();
}

void BM_OpenDocument(benchmark::State& state) {
    const int count = int(state.range(0));
    DocumentRecord* source = Generate(count);
    std::vector<uint8_t> bytes = Save(source);
    DocFree(source);
    for (auto _ : state) {
        StreamHandle h = 0;
        StreamOpenCopy(bytes.data(), uint32_t(bytes.size()), &h);
        OpenAndFree(state, h);
        StreamDisposeMemory(h);
    }
    PerObject(state, count, bytes.size());
}

// The same documents opened from a file, as File Open reads them: within 1.5 times opening
// from memory.
void BM_OpenDocumentFromFile(benchmark::State& state) {
    const int count = int(state.range(0));
    DocumentRecord* source = Generate(count);
    std::vector<uint8_t> bytes = Save(source);
    DocFree(source);
    char path[] = "/tmp/krv-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    for (auto _ : state) {
        StreamHandle h = 0;
        if (StreamOpenRead(path, &h)) state.SkipWithError("the file did not open");
        OpenAndFree(state, h);
    }
    unlink(path);
    PerObject(state, count, bytes.size());
}

BENCHMARK(BM_SaveDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocumentFromFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
