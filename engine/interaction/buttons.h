#pragma once
// Action-button services that the object graph and the sketch clock call.
struct ObjectRecord;

// Stops every button acting on the object; called before it leaves the sketch.
void ButtonForget(ObjectRecord* object);
// Updates the captions of the hide/show buttons acting on the object.
void ButtonsSyncCaptions(ObjectRecord* object);
// Runs the queued buttons of the current sketch whose time has come.
void ButtonsRunDue();
