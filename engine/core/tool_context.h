#pragma once
// What a sketch is being built for while objects are instantiated into it (its construction
// context): reading or building a tool sketch, applying a tool, pasting, or ordinary work.
#include <cstdint>

// Construction contexts of a sketch read by instantiation.
enum ToolContext : int32_t {
    ToolContextBuild = 3,     // building a tool sketch
    ToolContextBuildCopy = 4, // building a tool sketch by copying
    ToolContextApply = 5,     // applying a tool
    ToolContextPaste = 6,
    ToolContextOrdinary = 0,
};
