#pragma once
// A caption edited in place in its sketch: the formatted-text editor bound to the caption, its
// dotted frame and width handle drawn over the sketch, the style and colour commands that act
// on the edited text (or on the selected objects), and scrolling to keep the caret in view. At
// most one caption is edited at a time in the whole program.
#include "engine/core/geometry.h"
#include "engine/core/idle.h"
#include "engine/mfs/mfs_editor.h"

#include <cstdint>

struct ObjectRecord;
struct SketchRecord;

struct CaptionEditState {
    MfsEditor* editor = nullptr;
    ObjectRecord* caption = nullptr;
    SketchRecord* sketch = nullptr;
    int32_t newCaption = 0;
    int32_t minimumHeight = 0;
    PaintOverlay overlay;
    bool overlayOn = false;
    ViewCanvas measure{}; // the device the editor measures on between paintings
};
extern CaptionEditState CaptionEdit;

// 0 (also when this caption is being edited already), 100 out of memory, 101 no view canvas or
// no editor.
int CaptionEditBegin(ObjectRecord* caption, int newCaption, int minimumHeight);
// Whether the point lies in the editor's frame grown by 5 pixels left and right and 3 up and
// down; onHandle: in the 5 x 5 handle square at its lower right corner.
bool CaptionEditHitSelf(ShortPoint point, bool* onHandle);
// The grown frame (empty when nothing is edited).
ShortRect CaptionEditGrownFrame();

// Editor callbacks and the paint overlay.
void CaptionEditPump();
void CaptionEditChanged(MfsEditor* editor, void* callerValue);
void CaptionEditCaretStyle(MfsEditor* editor, const MfsStyle* style);
void CaptionEditFinish(MfsEditor* editor, int commit);
void CaptionEditOverlay(PaintOverlay* overlay, const ShortRect* rect, void* port);

// 0 when there is nothing to style.
int CaptionEditStyleCommand(int attribute, int value, int defaults);
// The editor's caret style; else the selection's common text style; false for neither.
bool CaptionEditCurrentStyle(MfsStyle* style);
// sizeStep +1 or -1 changes the size by a step (0 none); defaults set: the style does not
// become the default for new captions.
void CaptionEditApplyStyle(const MfsStyle* style, int sizeStep, int defaults);
void CaptionEditApplyColor(uint32_t colour, int defaults);
// The same with the style's 11 fields as the commands hold them: the current style (false for
// none), and applying one (shift: it does not become the default).
bool CaptionEditCurrentStyleAttr(int16_t style[11]);
void CaptionEditApplyStyleAttr(const int16_t* style, int shift);
// The editor's text selection deleted, or all of its text selected (nothing without an editor).
void CaptionEditDeleteSelection();
void CaptionEditSelectAll();
// Ends the caption editor, keeping the text.
void CaptionEditEnd();
// The editor can undo (0) or redo (1).
bool CaptionEditCanUndo(int redo);
bool CaptionEditHasSelection();
void CaptionEditScrollToCaret();
// A key or a typed character for the editor of the front sketch (nothing when it has none).
void CaptionEditKey(int key, bool shift);
void CaptionEditChar(int character);

// Presses, moves and releases of the mouse on the edited caption.
void CaptionEditPress(ShortPoint point, bool shift);
// True while the editor tracks a press; up: the release.
bool CaptionEditTrack(ShortPoint point, bool up);

// The sketch is about to be freed: an edit in it ends without keeping the text.
void CaptionEditSketchGoing(SketchRecord* sketch);

// Fills the engine's hooks that reach caption editing (start-up calls it).
void CaptionEditInstall();
