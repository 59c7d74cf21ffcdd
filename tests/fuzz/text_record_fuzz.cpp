// Fuzz target for the stored records of labels, text-bearing kinds and measurements: whatever
// bytes a file holds, reading never leaves them, and what reads back writes again.
#include "engine/core/labels.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/measure.h"
#include "engine/objects/text_kinds.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Free(TextCreationRecord& r) {
    MfsNodeFree(r.tree);
    MfsNodeFree(r.customName);
    r = {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size > 1 << 16) return 0;
    // A copy of exactly the input's size, so that reading past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const int n = static_cast<int>(size);
    LabelRecord label{};
    const int st = LabelRecordRead(&label, bytes.data(), n);
    FuzzCheck(st == 0 || st == 9 || st == 35 || st == 100);
    if (st == 0) {
        std::vector<uint8_t> out(static_cast<size_t>(LabelRecordSize(&label)));
        FuzzCheck(LabelRecordWrite(&label, out.data(), static_cast<int>(out.size()), false) == 0);
    }
    LabelFree(&label);

    for (int version : {1, 2, 4}) {
        for (bool handheld : {false, true}) {
            TextCreationRecord r{};
            int end = 0;
            const int t = TextRecordRead(bytes.data(), n, version, handheld, &r, &end);
            FuzzCheck(t == 0 || t == 9 || t == 35 || t == 100);
            if (t == 0) {
                FuzzCheck(end >= 0 && end <= n + 3);
                const int w = TextRecordWrite(r.tree, r.x, r.y, version, handheld, nullptr);
                std::vector<uint8_t> out(static_cast<size_t>(w > 0 ? w : 1));
                FuzzCheck(TextRecordWrite(r.tree, r.x, r.y, version, handheld, out.data()) == w);
            }
            Free(r);
            const int m = MeasureRecordRead(bytes.data(), n, version, handheld, &r);
            FuzzCheck(m == 0 || m == 9 || m == 35 || m == 100);
            if (m == 0) FuzzCheck(r.precision <= 5 && r.labelMode <= 3);
            Free(r);
        }
    }
    return 0;
}
