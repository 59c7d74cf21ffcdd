#pragma once
// Redefining calculations, functions and parameters as one undo step that also redefines the
// derivatives of an edited function, and the undo item that swaps definitions.
#include "engine/objects/expr.h"

struct ObjectRecord;

// Applies a new definition with undo: used parents (null: none), tokens and code are taken
// over in every outcome. True when the definition was applied.
bool FunctionEditApply(ObjectRecord* object, ExprParentList* used, ExprTokenString* tokens,
                       ExprCode* code);

// The undo item's routines: swap the entries' definitions with their objects' (reverse: last
// entry first). All or nothing: when an object cannot be linked to its new parents the entries
// already swapped are swapped back and 100 is returned.
int FunctionEditUndoApply(uint8_t* item, uint32_t length, bool reverse);
void FunctionEditUndoFree(uint8_t* item, uint32_t length);

// The derivatives that depend on a function, depth first from its last child; a null-free
// array in engine memory (MemFree), count written. Null when there are none.
ObjectRecord** FunctionCollectDerivatives(ObjectRecord* function, int* count);

// Rebuilds new derivatives exactly as part of the step that made them: no undo step of its
// own. The list is consumed as DerivativeRebuildList does.
int DerivativeRebuildNew(ObjectRecord** list, int* count);

// Whether a dependant of a calculation or function whose dimensions changed is affected.
bool CalcDimensionsChanged(ObjectRecord* object);

// Installs the item routines and the derivative rebuild's apply routine. Start-up.
void CalcEditRegister();
