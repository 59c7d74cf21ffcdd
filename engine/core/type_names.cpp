// Type names: string list 0 holds, for type t, the singular name at item 2t - 2 and the plural
// at item 2t - 1. A name item holds forms ("Point|a point") split on the form separator.
#include "engine/core/port.h"
#include "engine/core/type_table.h"

#include <cstring>

namespace {

constexpr int kNameList = 0;
constexpr int kSeparatorList = 3;
constexpr int kSeparatorItem = 48;
constexpr int kItemSize = 256; // items are loaded with 255-character buffers
// Forms 0 to 5 are split once at load; TypeNameGet searches the item's text for a higher form when
// asked.
constexpr int kPrecomputedForms = 6;
constexpr int kFirstNamed = 1;
constexpr int kLastNamed = TypeCount - 1;

struct NameItem {
    char text[kItemSize];
    int16_t offset[kPrecomputedForms];
    int16_t length[kPrecomputedForms];
};

// Entries are keyed by the form asked for, even when the item lacks it and form 0's text is
// stored. A type of -1 marks an empty slot, since TypeNameGet rejects types below 1 before it
// looks here.
struct CacheEntry {
    int type = -1, plural = 0, form = 0, length = 0;
    char text[kItemSize] = {};
};

bool gLoaded = false;
char gSeparator = 0;
NameItem gItems[TypeCount][2];
CacheEntry gCache[3];
int gCacheNext = 0;

// Form k: skip k separators from the start, or use the start when the item has fewer; the
// form runs to the next separator or the end.
void FindForm(const char* text, int form, int* offset, int* length) {
    const char* start = text;
    const char* p = text;
    int skipped = 0;
    // A zero separator must skip the search: strchr would find the terminating NUL and p would
    // step past the string. The whole item then serves for any form.
    if (gSeparator) {
        while (skipped < form) {
            const char* s = std::strchr(p, gSeparator);
            if (!s) break;
            p = s + 1;
            ++skipped;
        }
    }
    // With "|" as separator, form 1 of "Point|a point" gives offset 6, length 7. Form 2 runs out
    // of separators, so start stays at 0 and the result is "Point", length 5.
    if (skipped == form) start = p;
    const char* end = gSeparator ? std::strchr(start, gSeparator) : nullptr;
    *offset = static_cast<int>(start - text);
    *length = static_cast<int>(end ? end - start : std::strlen(start));
}

int CopyCut(const char* text, int length, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

} // namespace

void TypeNamesLoad() {
    char sep[kItemSize];
    PortLoadListStringN(kSeparatorList, kSeparatorItem, sep, kItemSize);
    gSeparator = sep[0];
    for (int t = kFirstNamed; t <= kLastNamed; ++t) {
        for (int plural = 0; plural < 2; ++plural) {
            NameItem& item = gItems[t][plural];
            // Type 1 reads items 0 and 1, type 74 items 146 and 147.
            PortLoadListStringN(kNameList, 2 * t - 2 + plural, item.text, kItemSize);
            for (int f = 0; f < kPrecomputedForms; ++f) {
                int offset = 0, length = 0;
                FindForm(item.text, f, &offset, &length);
                item.offset[f] = static_cast<int16_t>(offset);
                item.length[f] = static_cast<int16_t>(length);
            }
        }
    }
    // A reload may bring other names, so texts cached from the earlier load must not match again.
    for (CacheEntry& e : gCache)
        e.type = -1;
    gCacheNext = 0;
    gLoaded = true;
}

int TypeNameGet(int type, int plural, int form, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (type < kFirstNamed || type > kLastNamed || form < 0) return 0;
    if (!gLoaded) TypeNamesLoad();
    // Any nonzero plural becomes 1, because the value indexes gItems and is compared with the
    // cache key.
    plural = plural ? 1 : 0;
    for (const CacheEntry& e : gCache) {
        if (e.type == type && e.plural == plural && e.form == form)
            return CopyCut(e.text, e.length, buffer, size);
    }
    const NameItem& item = gItems[type][plural];
    int offset = 0, length = 0;
    if (form < kPrecomputedForms) {
        offset = item.offset[form];
        length = item.length[form];
    } else {
        FindForm(item.text, form, &offset, &length);
    }
    // The three slots are refilled in turn; a hit does not protect its slot. The cache keeps the
    // full form, so a small caller buffer cuts its own copy and not the cached one.
    CacheEntry& e = gCache[gCacheNext];
    gCacheNext = (gCacheNext + 1) % 3;
    e.type = type;
    e.plural = plural;
    e.form = form;
    e.length = CopyCut(item.text + offset, length, e.text, kItemSize);
    return CopyCut(item.text + offset, length, buffer, size);
}

int TypeNameGet256(int type, int plural, int form, char* buffer) {
    return TypeNameGet(type, plural, form, buffer, kItemSize);
}
