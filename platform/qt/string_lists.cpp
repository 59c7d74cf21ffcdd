#include "engine/core/port.h"
#include "platform/qt/string_lists_data.h"

#include <cstring>

namespace {
// First and last string id of each list; item k of list i is string first(i) + k.
struct ListRange {
    uint16_t first, last;
};
const ListRange kStringListTable[24] = {
    {3072, 3219}, {3248, 3447}, {3472, 3491}, {3520, 3568}, {3600, 3712}, {3744, 3754},
    {3776, 3805}, {3824, 3844}, {3872, 3901}, {3920, 4062}, {4080, 4098}, {4128, 4233},
    {4256, 4271}, {4288, 4416}, {4448, 4505}, {4528, 4538}, {4560, 4601}, {4624, 4714},
    {4736, 4768}, {4800, 4804}, {4832, 4849}, {4880, 4929}, {4960, 4999}, {5024, 5028},
};

// Items are bounded by their own list, so an item past the end never reads the next list.
const char* ListItem(int list, int item) {
    if (list < 0 || list >= 24 || item < 0) return nullptr;
    if (item > kStringListTable[list].last - kStringListTable[list].first) return nullptr;
    const KrvStringListData& data = kKrvStringListData[list];
    if (item >= data.count) return nullptr;
    return data.items[item];
}
} // namespace

int KrvStringListCapacity(int list) {
    if (list < 0 || list >= 24) return 0;
    return kStringListTable[list].last - kStringListTable[list].first + 1;
}

int PortLoadListStringN(int list, int item, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const char* text = ListItem(list, item);
    if (!text) {
        buffer[0] = 0;
        return 0;
    }
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int PortLoadListString(int list, int item, char* buffer) {
    return PortLoadListStringN(list, item, buffer, 256);
}
