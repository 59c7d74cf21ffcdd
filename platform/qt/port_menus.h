#pragma once
// The installed-font list as menus show it: the font submenu of the Text menu, and whether
// fonts may be chosen now.
class QMenu;

constexpr int kFontMenuFirstId = 32900;
constexpr int kFontMenuMaxItems = 1000; // ids stay below 33900

// Builds the installed-font list before the engine starts; false when it could not be made.
bool FontListBuild();
// The list lives as long as the program; nothing to give back.
void FontListFree();
// Appends the installed families (entry 1 on) to menu with ids from 32900 and remembers it as
// the font submenu, at position in parent.
void FontMenuFill(QMenu* menu, QMenu* parent, int position);
QMenu* FontMenu();
void FontMenuForget(QMenu* menu);
// Whether fonts may be chosen now (the Text Style command's enabled state).
void FontListSetEnabled(bool enabled);
bool FontListEnabled();
