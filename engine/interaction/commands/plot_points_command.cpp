/*
 * Runs the dialog on a stack request holding the plot settings twice: as dialog items and as a
 * plot record. The record fills the items before the dialog opens, the change routine syncs both
 * ways while it runs, and a non-zero result copies the items back and applies them. Both entry
 * points do nothing without a current sketch.
 */
#include "engine/interaction/commands/plot_points_command.h"

#include "engine/core/sketch.h"

namespace {

constexpr int kHelpPlotPoints = 29, kHelpEditPlotted = 30;

void ToItems(PlotPointsDialogRequest* r) {
    // Resetting the whole array first also covers slot 3, which has no name in the item enum.
    for (PropertyItem& item : r->items)
        item = PropertyItem{PropItemInteger, PropItemEnabled | PropItemVisible, {0}, 0, 0};
    r->items[PlotItemForm].type = PropItemRadioGroup;
    r->items[PlotItemForm].maximum = 1;
    r->items[PlotItemForm].value.integer = r->plot.rectangular;
    r->items[PlotItemFirst].type = PropItemReal;
    r->items[PlotItemFirst].value.real = r->plot.first;
    r->items[PlotItemSecond].type = PropItemReal;
    r->items[PlotItemSecond].value.real = r->plot.second;
    r->items[PlotItemPlot].value.integer = r->plot.plotNow;
    r->items[PlotItemEditing].value.integer = r->plot.edited != nullptr;
}

void FromItems(PlotPointsDialogRequest* r) {
    r->plot.rectangular = r->items[PlotItemForm].value.integer == 1 ? 1 : 0;
    r->plot.first = r->items[PlotItemFirst].value.real;
    r->plot.second = r->items[PlotItemSecond].value.real;
    r->plot.plotNow = r->items[PlotItemPlot].value.integer;
}

} // namespace

int PlotPointsDialogApply(void* request) {
    auto* r = static_cast<PlotPointsDialogRequest*>(request);
    if (!r || !CurrentSketch) return 0;
    FromItems(r);
    const bool changed = PlotPointsChanged(&r->plot);
    ToItems(r);
    PortFlushSketchUpdate(true);
    return changed ? 1 : 0;
}

void HandlerPlotPoints(int32_t parameter) {
    if (!CurrentSketch) return;
    PortFlushSketchUpdate(true);
    const bool edit = parameter & 1;
    PlotPointsDialogRequest r{};
    PlotPointsPrepare(&r.plot, edit);
    ToItems(&r);
    // Help follows the point PlotPointsPrepare left in edited, not the low bit of the parameter.
    const int help = r.plot.edited ? kHelpEditPlotted : kHelpPlotPoints;
    if (!PortRunDialog(DlgPlotPoints, &r, PlotPointsDialogApply, help, false)) return;
    FromItems(&r);
    PlotPointsApply(&r.plot);
}
