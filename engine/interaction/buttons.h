#pragma once
// Action buttons at work: making them, pressing them, their run counts, the presentation
// queue of each sketch, and the services the object graph, the documents, the pointer and the
// Properties sheet call. The kind itself is engine/objects/button.h.
#include <cstdint>

struct ObjectRecord;
struct DocumentRecord;
struct SketchRecord;
struct MotionSpec;
struct PropsButtonFields;

// Makes a button of the action for the parents (an animate button with one spec per parent;
// none gives default specs) at a free place. With ask the Properties sheet opens on the
// button's page (Cancel destroys it: none is returned); with recordUndo (a person's command) one
// undo step records the creation, and a button that cannot be made gets the memory alert.
ObjectRecord* ButtonCreate(int action, ObjectRecord* const* parents, int count,
                           const MotionSpec* specs, int ask, int recordUndo);

// A button of the action for the targets as the Edit menu's commands give them: objects, or
// for an animate button the motion specifications followed by their targets.
ObjectRecord* ButtonCreateFor(int action, const void* targets, int count, int withDialog,
                              int placed);
// The motion specifications of the selection's default controllers (8 words each, count
// written), followed by the count targets they belong to; null when there are none. Freed with
// MemFree.
uint32_t* ButtonSpecsForSelection(int* count);
// What a link button links to: 0 not a link button, 1 a page, 2 a URL.
int ButtonLinkKind(const ObjectRecord* button);

// The Properties sheet's button pages: a button's fields (false when it is none), storing them,
// and an animate button's per-target motion records (a pointer list).
bool ButtonPropsGet(ObjectRecord* button, PropsButtonFields* out);
void ButtonPropsSet(ObjectRecord* button, const PropsButtonFields* fields);
uint32_t* ButtonMotionList(ObjectRecord* button);

// Presses a button: 0 or an alert code for the caller to show.
int ButtonRun(ObjectRecord* button);
int ButtonPerform(ObjectRecord* button, ObjectRecord* presenter);
// When every selected object is a button, runs them in selection order until one gives a
// code (shown); whether any ran.
bool ButtonsRunSelected();

void ButtonRunBegin(ObjectRecord* button);
void ButtonRunStop(ObjectRecord* button);
bool ButtonIsRunning(const ObjectRecord* button);
int ButtonRunCountOf(const ObjectRecord* button);
void ButtonQueueAfter(ObjectRecord* button, int tenths);
void ButtonUnqueue(ObjectRecord* button);
void ButtonPresentNext(ObjectRecord* presentation);
void ButtonPresentStop(ObjectRecord* presentation);

// Stops every button acting on the object; called before it leaves the sketch.
void ButtonForget(ObjectRecord* object);
// Updates the captions of the hide/show buttons acting on the object.
void ButtonsSyncCaptions(ObjectRecord* object);
// Runs the queued buttons of the current sketch whose time has come.
void ButtonsRunDue();

// Link buttons of a page: mode 1 after reading (page ids to page indices), 0 before writing.
void DocLinkButtonsResolve(DocumentRecord* document, SketchRecord* page, int mode);
// An action button's action kind (0 for other objects); hideShow, when given, whether a
// hide/show button's setting shows.
int ButtonActionKind(ObjectRecord* button, int* hideShow);
// The link-to-page buttons of the page whose target page is missing from the document, or
// whose target button is missing from that page. With select they become the selection, the
// hidden ones shown again in one undo step.
int ButtonsBrokenLinks(DocumentRecord* document, SketchRecord* page, int select);

// Fills the hooks of the graph, documents, labels, pointer, commands and Properties. Start-up.
void ButtonsInstall();
