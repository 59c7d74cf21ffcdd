// The text tool's press: show or hide labels, edit captions, start a caption box.
#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/caption.h"

namespace {
constexpr int kAlertAnalyticTextFixed = 129;

// The held flag is cleared before the sheet runs, so the press is not still marked as held when
// the sheet opens.
void Properties(ObjectRecord* o) {
    Mouse.buttonHeld = false;
    PropsRunSheet(o, PropsPageLabel, nullptr);
}

void EnterTextPressed(ShortPoint point) {
    Mouse.state = MouseTextPressed;
    Mouse.press = point;
    PortSetDeadline(&Mouse.dragDeadline, kPointerDragDelay);
}
} // namespace

void PointerClickObject(ShortPoint point, bool doubleClick) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    // The press has already set the previous press's word aside.
    const int previousPending = PressPendingBefore;
    // An open editor takes the press first: outside its box the press only ends editing, and
    // nothing under it is acted on.
    if (s->captionEditor) {
        if (!ShortRectContainsPoint(point, s->captionEditRect))
            ModeEnd(ModeTextEditing);
        else
            CaptionEditPress(point, (Mouse.modifiers & PointerExtend) != 0);
        return;
    }
    uint8_t hitClass = 0;
    ObjectRecord* hit = PointerHitTest(point, nullptr, true, &hitClass);
    // A label wins over the text class of its object, so this test comes before any choice by
    // class.
    if (hit && (hitClass & HitLabel)) {
        if (doubleClick) {
            Properties(hit);
        } else {
            Mouse.tracked = hit;
            Mouse.state = MouseLabelDrag;
            LabelDragBegin(hit, &point);
        }
        return;
    }
    int textClass = hit ? KindTable[hit->kind].textClass : TextClassNone;
    // Tables and kinds without text count as empty ground here. Past this block hit is not null.
    if (!hit || textClass == TextClassTable || textClass == TextClassNone) {
        if (doubleClick) {
            CaptionCreateAt(point, 0, 0);
            CaptionEditPress(point, false);
        } else {
            EnterTextPressed(point);
        }
        return;
    }
    if (hitClass & HitAxisTick) {
        EnterTextPressed(point);
        return;
    }
    bool ownLabel = KindTable[hit->kind].fn.ownLabel && KindTable[hit->kind].fn.ownLabel(hit);
    // The second click of a pair skips the toggle, since the first has already made it.
    if (ownLabel && !doubleClick) {
        LabelShow(hit, LabelIsShown(hit) ? 0 : 1, nullptr, 1);
        if (ObjIsSelected(hit)) {
            CmdGroupInvalidate(1);
            CmdGroupInvalidate(14);
        }
    }
    switch (textClass) {
    case TextClassLabel:
        if (doubleClick) {
            // The first click of the pair may have hidden the label: one that was shown is hidden
            // by that click and shown again here before the sheet opens.
            LabelShow(hit, 1, nullptr, 1);
            CmdGroupInvalidate(1);
            Properties(hit);
        }
        break;
    case TextClassCaption:
        if (TypeIsA(hit->type, TypeAnalyticMeasure)) {
            // The first press only leaves a word in PressPending; the alert comes when the next
            // press finds that word in previousPending.
            if (previousPending == PressPendingAnalyticText)
                AlertShow(kAlertAnalyticTextFixed, 0);
            else
                PressPending = PressPendingAnalyticText;
        } else if (TypeIsA(hit->type, TypeMergedText)) {
            // Same two-press scheme with its own word, so a press on an analytic text does not
            // count as the first one here.
            if (previousPending == PressPendingMergedText) {
                MergedTextEditCheck(hit);
            } else {
                PressPending = PressPendingMergedText;
            }
        } else if ((hitClass & HitCaptionWidth) && CaptionWidthBegin(hit, point)) {
            Mouse.state = MouseCaptionWidth;
        } else {
            // Also reached when CaptionWidthBegin declines the press. Editing begins first, so the
            // press that follows lands in this caption's editor.
            CaptionEditBegin(hit, 0, 0);
            CaptionEditPress(point, false);
        }
        break;
    case TextClassValue:
        if (doubleClick) {
            if (TypeIsA(hit->type, TypeMeasure) || TypeIsA(hit->type, TypeFunction)) {
                Properties(hit);
            } else {
                // This branch does not go through Properties, so it clears the held flag itself
                // before the alert.
                Mouse.buttonHeld = false;
                AlertShow(kAlertAnalyticTextFixed, 0);
            }
        }
        break;
    case TextClassButton:
        if (doubleClick) Properties(hit);
        break;
    default:
        break;
    }
}
