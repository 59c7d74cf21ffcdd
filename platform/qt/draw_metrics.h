#pragma once
// The process-wide drawing sizes shared by the renderers and formatted text, refilled for the
// screen at start-up and after printing, and the two interface fonts of labels.
#include <QFont>

struct DrawMetrics {
    int fractionRule;
    int fractionSpacing;
    int fractionGap;
    int spareUnit;
    int pointRadius;
    int curveDot[3]; // by line style: dashed, thin, thick
    int thickPrintWidth;
    int arrowhead;
    int curveEndDot[2]; // thin, thick
    int axisTick;
    int spareWidth;
    double minTickSpacing;
    double gridSpacing[3];
    int printOnlyA;
    int labelHeight, labelWidth;
    int printOnlyB;
    int axisLabelGap;
    int spareMargin;
    int gridMark;
    int button[7];
    int textMargin[2];
    int textBoxMargin[2];
    int tableCell[3];
};

extern DrawMetrics gDrawMetrics;

// Fills the screen values; false when the label font could not be measured (the fields after
// the label size are then left as they were).
bool PortInitDrawMetrics();
// Creates the interface fonts for the screen and measures "-0.123456" in the label font.
bool PortMeasureLabelFont();
// Creates both interface fonts for a resolution; whether the label font exists.
bool PortCreateUIFonts(int dpi);
// Saves the current pair and creates one for dpi; PortPopFonts restores the saved pair.
void PortPushFonts(int dpi);
void PortPopFonts();
const QFont& PortLabelFont();
const QFont& PortSmallFont();
