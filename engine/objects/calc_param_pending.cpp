// Until the calculation commands land: the values menu's New Parameter makes nothing.
#include "engine/objects/expr.h"

int ParameterNewFromCalc(ExprParentList*) { return 0; }
