#pragma once
// The engine's pop-up menus (the Custom Tools menu) as QMenus.
#include "engine/core/port.h"

#include <QString>

class QAction;
class QMenu;
class QWidget;

// An engine text as a menu shows it literally: every '&' doubled, cut to 255 characters.
QString PortMenuLiteral(const char* text);
// An item, and a submenu, appended under an engine text shown literally.
QAction* PortAppendMenuItem(QMenu* menu, const char* text);
QMenu* PortAppendSubmenu(QMenu* menu, const char* text);

// The menu of the entries; each command action carries its command as data.
QMenu* PortBuildToolMenu(const PortMenuEntry* entries, int count, QWidget* parent);
