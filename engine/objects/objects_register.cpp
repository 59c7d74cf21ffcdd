#include "engine/objects/objects_register.h"

#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/kind_state.h"
#include "engine/objects/measure.h"
#include "engine/objects/path_ops.h"
#include "engine/objects/point.h"
#include "engine/objects/shape_family.h"
#include "engine/objects/straight.h"
#include "engine/objects/text_kinds.h"

ObjectsHookTable ObjectsHooks;

void ObjectsRegisterAll() {
    PathOpsRegisterShared();
    ShapeFamiliesRegisterShared();
    PointKindsRegister();
    StraightKindsRegister();
    CircleKindsRegister();
    ArcKindsRegister();
    KindStatesRegister();
    TextKindsRegister();
    MeasureRegister();
}
