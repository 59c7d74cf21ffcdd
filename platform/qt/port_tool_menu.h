#pragma once
// The engine's pop-up menus (the Custom Tools menu) as QMenus.
#include "engine/core/port.h"

#include <QString>

class QMenu;
class QWidget;

// An engine text as a menu shows it literally: every '&' doubled, cut to 255 characters.
QString PortMenuLiteral(const char* text);

// The menu of the entries; each command action carries its command as data.
QMenu* PortBuildToolMenu(const PortMenuEntry* entries, int count, QWidget* parent);
