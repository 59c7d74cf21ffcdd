// The dialog runner until the shell's dialogs exist: unattended, a dialog is recorded and
// answered from the queue (the request as the engine filled it); otherwise the dialog is not
// available and says so.
#include "engine/core/port.h"
#include "platform/qt/unattended.h"

#include <cstdio>
#include <deque>

namespace {
std::deque<PortDialogAnswer> gDialogAnswers;

const char* TypeName(int type) {
    switch (type) {
    case DlgTranslate:
        return "Translate";
    case DlgRotate:
        return "Rotate";
    case DlgDilate:
        return "Dilate";
    default:
        return "";
    }
}
} // namespace

void PortQueueDialogAnswer(const PortDialogAnswer& answer) { gDialogAnswers.push_back(answer); }

PortDialogAnswer PortNextDialogAnswer() {
    if (gDialogAnswers.empty()) return {};
    PortDialogAnswer a = gDialogAnswers.front();
    gDialogAnswers.pop_front();
    return a;
}

bool PortRunDialog(int type, void*, PortApplyCallback, int, bool) {
    const char* name = TypeName(type);
    if (!*name) return false;
    if (PortIsUnattended()) {
        const PortDialogAnswer a = PortNextDialogAnswer();
        PortRecordPrompt({PortRecordedPrompt::Dialog, name, "", type, 0, false, a.ok});
        return a.ok; // there is no dialog for act to work on
    }
    char text[128];
    std::snprintf(text, sizeof text, "The %s dialog is not available in this version.", name);
    PortAlert("Korvelane", text, 0, 0, false, true);
    return false;
}
