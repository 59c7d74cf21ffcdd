#pragma once
// What the text-bearing kinds share: captions and merged texts (kind 0), measurements (7) and
// calculations, functions and parameters (11) carry a formatted text as their body.
#include <cstdint>

struct ObjectRecord;
struct MfsNode;
struct MfsStyle;
struct MfsWriteOptions;

// The formatted-text interface of a kind (kind row word 26).
struct TextKindInterface {
    int16_t* (*styleAddress)(ObjectRecord* object);
    int (*write)(ObjectRecord* object, MfsWriteOptions* options);
    void (*setStyle)(ObjectRecord* object, const int16_t* style);
    // 1 when the text must be refreshed after labels change (flag 0: a label changed; 1 and
    // 2: while propagating to children).
    int (*dependsOnLabels)(ObjectRecord* object, int flag);
    void (*refresh)(ObjectRecord* object);
};
