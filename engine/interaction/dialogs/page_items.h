/*
 * Makes page items with value-initialised fields and writes a list of them to a caller's buffer
 * from index 0, so that buffer needs room for at least the whole list.
 */
#pragma once
// Building the item templates of the Properties and Preferences pages.
#include "engine/core/port.h"

#include <initializer_list>

inline PropertyItem PageItem(int32_t type, uint16_t flags, int32_t value = 0, int32_t maximum = 0,
                             int32_t minimum = 0) {
    PropertyItem it{};
    it.type = type;
    it.flags = flags;
    it.value.integer = value;
    it.maximum = maximum;
    it.minimum = minimum;
    return it;
}

inline void PageItemsCopy(PropertyItem* items, std::initializer_list<PropertyItem> list) {
    int i = 0;
    for (const PropertyItem& it : list)
        items[i++] = it;
}
