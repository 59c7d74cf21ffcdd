#pragma once
// Property items as the dialog engines build them (enabled and visible unless told otherwise),
// for the tests of the dialogs that show them.
#include "engine/core/port.h"
#include "engine/interaction/dialogs/page_items.h"

#include <cstdint>

namespace shelltest {

constexpr uint16_t kItemShown = PropItemEnabled | PropItemVisible;

inline PropertyItem Item(int type, int value, int minimum = 0, int maximum = 0,
                         uint16_t flags = kItemShown) {
    return PageItem(type, flags, value, maximum, minimum);
}

} // namespace shelltest
