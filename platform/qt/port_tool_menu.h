#pragma once
// The engine's pop-up menus (the Custom Tools menu) as QMenus.
#include "engine/core/port.h"

class QMenu;
class QWidget;

// The menu of the entries; each command action carries its command as data.
QMenu* PortBuildToolMenu(const PortMenuEntry* entries, int count, QWidget* parent);
