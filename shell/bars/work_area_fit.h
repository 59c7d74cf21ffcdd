#pragma once
// Bars coming and going around the work area leave the document windows where they are on the
// screen. A window that reached the area's lower or right edge keeps reaching it, so that the
// area gets no scroll bars for a bar; a new window opens inside what the area shows.
class QMdiArea;
class QMdiSubWindow;

// Follows the area's visible size while the main window keeps its own size (a bar was shown or
// hidden); a main window resized by the user moves no document window.
void KrvKeepWindowsFitted(QMdiArea* area);
// Moves and, where it must, shrinks window into the area's visible part.
void KrvPlaceInsideArea(QMdiArea* area, QMdiSubWindow* window);
