#include "engine/core/port.h"
#include "platform/qt/draw_gp.h"
#include "platform/qt/render/renderers.h"

// Numbers are formatted by the engine in the C locale, so there is no locale to set here.
bool PortStartup() {
    PortGpStartup();
    RenderKindsRegister();
    return true;
}

void PortShutdown() {
    PortGpShutdown();
    PortSetCustomColors(nullptr);
}
