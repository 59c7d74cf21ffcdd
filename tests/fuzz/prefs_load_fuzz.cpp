// Loading a hostile preferences file: the values that come out must stay usable.
#include "engine/core/prefs.h"
#include "engine/core/stream.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
// One scratch file per process, removed when the process ends.
char gPath[] = "/tmp/krv_prefs_fuzzXXXXXX";
void RemoveScratch() { std::remove(gPath); }

// The file is made on the first call only. mkstemp writes the real name over the X's in gPath, and
// the descriptor is closed because each run opens the file again by name. If that fails, every
// later call returns null too.
const char* PrefsPath() {
    static bool made = [] {
        int fd = mkstemp(gPath);
        if (fd >= 0) close(fd);
        std::atexit(RemoveScratch);
        return fd >= 0;
    }();
    return made ? gPath : nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    const char* path = PrefsPath();
    if (!path) return 0;
    // Opening with "wb" empties the file, so a short input keeps no tail of a longer one before
    // it.
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The record is static and keeps the last run's values, so the defaults must be set before
    // each load.
    static PrefsRecord prefs;
    PrefsDefaults(&prefs);
    PrefsLoadFrom(path, &prefs);

    FuzzCheck(prefs.activeResolution > 0);
    FuzzCheck(prefs.pixelsPerUnit[1] > 0 && std::isfinite(prefs.pixelsPerUnit[1]));
    FuzzCheck(std::isfinite(prefs.baseMotionSpeed) && prefs.baseMotionSpeed > 0);
    FuzzCheck(prefs.maxSamples >= 12 && prefs.maxSamples <= 200000);
    // The upper bound here is the loaded maxSamples, not 200000: with maxSamples at 500, a
    // locusSamples of 600 fails.
    FuzzCheck(prefs.locusSamples >= 12 && prefs.locusSamples <= prefs.maxSamples);
    FuzzCheck(prefs.plotSamples >= 12 && prefs.plotSamples <= prefs.maxSamples);
    for (int32_t p : prefs.doc.precisions)
        FuzzCheck(p >= 0 && p <= 5);
    FuzzCheck(prefs.doc.distanceUnit >= 0 && prefs.doc.distanceUnit <= 2);
    FuzzCheck(prefs.doc.angleUnit >= 0 && prefs.doc.angleUnit <= 2);
    FuzzCheck(prefs.doc.traceFading >= 0 && prefs.doc.traceFading <= 16);
    FuzzCheck(prefs.antiAliasing >= 0 && prefs.antiAliasing <= 2);
    FuzzCheck(std::memchr(prefs.symbolFontName, 0, sizeof prefs.symbolFontName) != nullptr);
    return 0;
}
