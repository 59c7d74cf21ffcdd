// Runs a fuzz target without libFuzzer: every seed, then mutations of the seeds until the
// time budget is spent. Deterministic for a given corpus.
#include "platform/qt/unattended.h"

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Loads the seed files into memory, replays them through the linked target in path order, adds one
// empty input, then feeds it batches of mutated copies until the clock runs out. The target's
// return value is dropped, so a failure shows only when the target ends the process, and the
// closing summary is printed only if no run did. One random generator is shared by all mutations,
// so an added or removed draw changes every later input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
using Bytes = std::vector<uint8_t>;

void Run(const Bytes& b) { LLVMFuzzerTestOneInput(b.empty() ? nullptr : b.data(), b.size()); }

// Stacks one to eight edits on a copy of a seed, each working on the last one's result. Edits that
// need existing bytes do nothing on an empty buffer; with no seeds, only random inserts can make
// it grow.
Bytes Mutate(const std::vector<Bytes>& seeds, std::mt19937& rng) {
    Bytes b = seeds.empty() ? Bytes() : seeds[rng() % seeds.size()];
    int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 7) {
        case 0: // flip a bit
            if (!b.empty()) b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // set an interesting byte
            if (!b.empty()) {
                static const uint8_t kBytes[] = {0, 1, 0x7F, 0x80, 0xFF, '\\', '{', '}'};
                b[rng() % b.size()] = kBytes[rng() % sizeof kBytes];
            }
            break;
        case 2: // insert random bytes
        {
            // The position may equal the size, which appends.
            size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
            int n = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i)
                b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
            break;
        }
        case 3: // erase a range
            if (!b.empty()) {
                size_t at = rng() % b.size();
                // Clamped to the end: with 10 bytes, at 7 and a draw of 12, only 3 go.
                size_t n = std::min<size_t>(b.size() - at, 1 + rng() % 16);
                b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
            }
            break;
        case 4: // truncate
            if (!b.empty()) b.resize(rng() % b.size());
            break;
        case 5: // splice in part of another seed
            if (!seeds.empty()) {
                const Bytes& o = seeds[rng() % seeds.size()];
                if (!o.empty()) {
                    size_t from = rng() % o.size();
                    size_t n = std::min<size_t>(o.size() - from, 1 + rng() % 64);
                    size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
                    b.insert(b.begin() + static_cast<long>(at), o.begin() + static_cast<long>(from),
                             o.begin() + static_cast<long>(from + n));
                }
            }
            break;
        default: // overwrite four bytes with a large or small 32-bit value
            if (b.size() >= 4) {
                static const uint32_t kWords[] = {0,          1,      0x7FFFFFFF, 0x80000000,
                                                  0xFFFFFFFF, 0xFFFF, 0x10000};
                uint32_t w = kWords[rng() % 7];
                // The last start is size - 4, so at + 3 stays in range. The low byte goes first:
                // 0x10000 becomes 00 00 01 00.
                size_t at = rng() % (b.size() - 3);
                for (int i = 0; i < 4; ++i)
                    b[at + i] = static_cast<uint8_t>(w >> (8 * i));
            }
            break;
        }
    }
    return b;
}
} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform when constructed; the final 0 keeps a
    // value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qargc = 1;
    QApplication app(qargc, argv);
    PortSetUnattended(true);
    std::vector<Bytes> seeds;
    if (argc > 1 && std::filesystem::is_directory(argv[1])) {
        std::vector<std::filesystem::path> paths;
        for (auto& e : std::filesystem::directory_iterator(argv[1]))
            if (e.is_regular_file()) paths.push_back(e.path());
        // Directory order is unspecified, and Mutate picks seeds by index.
        std::sort(paths.begin(), paths.end());
        for (auto& p : paths) {
            std::ifstream f(p, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    }
    // In seconds; text that is not a number gives 0, so only the seeds and the empty input run.
    double budget = argc > 2 ? std::atof(argv[2]) : 10.0;
    for (const Bytes& s : seeds)
        Run(s);
    Run(Bytes());
    std::mt19937 rng(12345);
    auto start = std::chrono::steady_clock::now();
    long runs = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           budget) {
        // The clock is read once per 64 runs, so slow inputs can overrun the budget.
        for (int i = 0; i < 64; ++i, ++runs)
            Run(Mutate(seeds, rng));
    }
    std::printf("%zu seeds, %ld mutated inputs, no failure\n", seeds.size(), runs);
    return 0;
}
