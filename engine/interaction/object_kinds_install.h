#pragma once
// The interaction layer's side of the object kinds: the routines the kinds ask of it (their
// upward table) and the kinds' routines the pointer, the commands and the Properties pages call.

// Fills the objects' upward table and the pointer, command and Properties hooks the kinds
// answer. Run once at start-up.
void ObjectKindsInstall();
