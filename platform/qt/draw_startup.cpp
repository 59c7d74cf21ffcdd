#include "engine/core/port.h"
#include "engine/mfs/mfs_draw_port.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_gp.h"
#include "platform/qt/port_links.h"
#include "platform/qt/port_pointer.h"
#include "platform/qt/render/renderers.h"

// Numbers are formatted by the engine in the C locale, so there is no locale to set here.
bool PortStartup() {
    PortGpStartup();
    RenderKindsRegister();
    PortLinksStartup();
    return true;
}

void PortShutdown() {
    MfsFreeDrawingCaches();
    PortGpShutdown();
    PortSetCustomColors(nullptr);
}
