#pragma once
// The compound-document item of a document: its size in HIMETRIC and its presentation, the
// current page drawn over the document's scroll range. Embedding documents in other programs
// has no service on this platform; this is the item's part that does not need one.
#include "platform/qt/canvas.h"

#include <QImage>
#include <QSize>

class CBrenmarkDoc;

// Aspects of the item's presentation; only the content is drawn.
enum BrenmarkItemAspect : int { AspectContent = 1, AspectThumbnail = 2, AspectIcon = 4 };

class CBrenmarkItem {
public:
    explicit CBrenmarkItem(CBrenmarkDoc* document);
    ~CBrenmarkItem();
    CBrenmarkItem(const CBrenmarkItem&) = delete;
    CBrenmarkItem& operator=(const CBrenmarkItem&) = delete;

    // A size in logical units at the screen's pixels per inch, in HIMETRIC (100 units an
    // inch): to device units and then to HIMETRIC, each rounded to the nearest.
    static QSize HimetricExtent(QSize logical, int ppiX, int ppiY);
    // Content aspect only: the scroll range's size in HIMETRIC; stores the item extent.
    bool OnGetExtent(int aspect, QSize* size);
    // The current page drawn over the scroll range; stores the item extent.
    bool OnDraw(QImage* picture);
    QSize ItemExtent() const { return extent_; }

private:
    CBrenmarkDoc* doc_;
    ViewCanvasQt canvas_;
    QSize extent_;
};
