#pragma once
// The two interface fonts of labels (the label font, dpi * 10 / 96 pixels high, and the small
// font, dpi / 12), made for the screen and, while a printer or picture is drawn, for its
// resolution.
#include <QFont>

// Creates both fonts for a resolution; whether the label font exists.
bool PortCreateUIFonts(int dpi);
// Saves the current pair and creates one for dpi; PortPopFonts restores the saved pair.
void PortPushFonts(int dpi);
void PortPopFonts();
const QFont& PortLabelFont();
const QFont& PortSmallFont();
// Width and height of "-0.123456" in the label font; false when it cannot be measured.
bool PortMeasureLabelFont(int* width, int* height);
