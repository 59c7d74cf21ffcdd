#pragma once
// Property items as a dialog engine fills them, for the tests of the dialogs that show them.
#include "engine/core/port.h"

#include <cstdint>

namespace shelltest {

constexpr uint16_t kItemShown = PropItemEnabled | PropItemVisible;

inline PropertyItem Item(int type, int value, int minimum = 0, int maximum = 0,
                         uint16_t flags = kItemShown) {
    PropertyItem it{};
    it.type = type;
    it.flags = flags;
    it.value.integer = value;
    it.minimum = minimum;
    it.maximum = maximum;
    return it;
}

} // namespace shelltest
