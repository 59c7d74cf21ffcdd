// The port's side of the Calculator: its runner, the drawing of value references in its
// display, and the engine-built pop-up menus.
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"

#include <QAction>
#include <QMenu>

namespace {
PortCalculatorRunner gCalculator = nullptr;
} // namespace

void PortSetCalculatorRunner(PortCalculatorRunner runner) { gCalculator = runner; }
PortCalculatorRunner PortCalculatorRunnerOf() { return gCalculator; }

bool PortRunCalculator(int helpItem, int captionItem) {
    // Without a registered runner the answer is false, the same as a runner that returns false.
    return gCalculator && gCalculator(helpItem, captionItem);
}

void CalcDisplayDrawText(MfsPort* port, MfsNode* text, const ShortRect* rect, bool) {
    if (!port || !text || !rect) return;
    const MfsStyle saved = port->style;
    uint32_t colour = 0;
    MfsSelectionColor(&colour);
    PortColorToRecord(colour, port->style.attr);
    MfsPushOutlinePen(port);
    MfsFillRect(port, rect);
    MfsPopOutlinePen(port);
    // Setting the selection colour changed the port's style, so the saved one goes back before the
    // text is drawn; only the background takes the colour.
    port->style = saved;
    MfsDraw(text, port);
}

// Returns 1 when an entry was added and 0 otherwise. A separator uses no id and leaves the key
// untouched.
int PortBuildPopupMenu(void* menu, int kind, const char* text, bool checked, bool ownerDrawn,
                       int* nextId, int* key) {
    auto* m = static_cast<QMenu*>(menu);
    if (!m || !nextId) return 0;
    if (kind == 0) {
        m->addSeparator();
        return 1;
    }
    QAction* a = m->addAction(KrvToQString(text ? text : ""));
    if (!a) return 0;
    const bool greyed = kind == 1 || kind == 2;
    int id = 0;
    // A greyed entry takes a number only if the caller wants its key. With the next id at 5, a
    // normal entry gets 5 and leaves 6; a greyed one without a key gets 0 and leaves 5.
    if (!greyed || key) id = (*nextId)++;
    if (key) *key = id;
    a->setData(id);
    a->setEnabled(!greyed);
    a->setCheckable(checked);
    a->setChecked(checked);
    a->setProperty(kPortOwnerDrawnProperty, ownerDrawn);
    return 1;
}
