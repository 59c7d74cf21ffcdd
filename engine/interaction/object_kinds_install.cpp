#include "engine/interaction/object_kinds_install.h"

#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/type_table.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/calc.h"
#include "engine/objects/caption.h"
#include "engine/objects/iteration.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/param_color.h"
#include "engine/objects/picture.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"

#include <climits>
#include <cstdint>

void ObjectKindsInstall() {
    ObjectsUpcalls.clearPrompt = PromptClear;
    ObjectsUpcalls.stopMotionForObject = MotionStopForObject;
    ObjectsUpcalls.newParameterFromCalculator = ParameterNewFromCalc;
    ObjectsUpcalls.captionEditBegin = CaptionEditBegin;

    // Captions and merged texts.

    // Pictures.

    // Tables.

    // Iteration.

    // Texts of a document from the other platform's character set: the text-bearing kinds
    // convert their formatted text and label, tables their cells and label, every other kind
    // its label alone.
    for (int kind = 0; kind < KindCount; ++kind) {
        if (!(KindTable[kind].routines & KindSlotReencode)) continue;
        KindRoutines r;
        r.reencode = KindTable[kind].textIface == TextIfaceTextKinds ? TextObjReencode
                     : kind == KindDataTable                         ? TableReencode
                                                                     : LabelReencode;
        KindRegister(kind, r);
    }
}
