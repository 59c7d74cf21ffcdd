#pragma once
// The Plot Points command: the dialog's request, its change routine, and the handler.
#include "engine/core/port.h"
#include "engine/objects/coord_system.h"

// Items of the dialog's request.
enum PlotPointsItem : int {
    PlotItemForm = 0,   // 1 rectangular, 0 polar
    PlotItemFirst = 1,  // x or r
    PlotItemSecond = 2, // y or theta
    PlotItemPlot = 4,   // set by the Plot button before applying
    PlotItemEditing = 5,
    PlotItemCount = 6,
};

// What the dialog is handed: the items first, so the request is its item array.
struct PlotPointsDialogRequest {
    PropertyItem items[PlotItemCount];
    PlotPointsRequest plot;
};

// The dialog's change routine: plots when asked, converts on a change of form; non-zero when
// the items changed.
int PlotPointsDialogApply(void* request);
constexpr int kHandlerPlotPoints = 29;
// Handler 29: the dialog for a new point, or (low bit set) for the selected plotted point.
void HandlerPlotPoints(int32_t parameter);
