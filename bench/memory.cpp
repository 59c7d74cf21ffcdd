// Memory held per object with a sketch open: runs of a free point, the segment from the previous
// point and its midpoint, as a document holds them. Bytes from the allocator's own count.
#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <malloc.h>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_MemoryPerObject(benchmark::State& state) {
    const int64_t count = state.range(0);
    double perObject = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        SketchRecord* sketch = SketchCreate(0, nullptr);
        SketchRecord* previous = SketchSetCurrent(sketch);
        ObjectRecord* last = nullptr;
        for (int64_t i = 0; i < count;) {
            ObjectRecord* p = FreePoint(double(i * 7 % 900), double(i * 13 % 700));
            ++i;
            if (last && i + 2 <= count) {
                Build(ProdMidpoint, Build(ProdSegment, last, p));
                i += 2;
            }
            last = p;
        }
        perObject = double(HeapInUse() - before) / double(count);
        state.PauseTiming();
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
        state.ResumeTiming();
    }
    state.counters["bytes_per_object"] = perObject;
}

} // namespace

BENCHMARK(BM_MemoryPerObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
