#pragma once
// The Locus command: a background search decides, one driver candidate per idle pass, whether
// the selection defines a locus (a traced object among a driver's descendants and a path
// outside them), so that the menu item is disabled when it does not; the command builds it.
#include <cstdint>

struct ObjectRecord;
struct PropsPlotFields;

constexpr int kHandlerLocus = 9;

// Stops a running search; with start set begins a new one for the command item.
void LocusSearchStart(int item, int start);
// 1 while the search task is queued.
int LocusSearchRunning();
// The answer of the last search: false when it found none.
bool LocusSearchAnswer(ObjectRecord** traced, ObjectRecord** driver, ObjectRecord** path);
// Handler 9; from colour (1) takes the first selected object's colour-control source.
void HandlerLocus(int32_t fromColour);

// The Properties sheet's Plot page: a plot's fields (false when it is none), its discrete
// drawing, and its domain (recorded for undo first).
bool LocusPlotGet(ObjectRecord* curve, PropsPlotFields* out);
void LocusPlotSetDiscrete(ObjectRecord* curve, int discrete);
void LocusPlotSetDomain(ObjectRecord* curve, const double domain[2]);

// Installs the search.
void LocusCommandInstall();
