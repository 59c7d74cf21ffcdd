#include "engine/core/alert.h"

#include "engine/core/port.h"
#include "engine/core/status.h"

namespace {
// Items of string list 9 for codes that have no row of their own.
constexpr int kAlertList = 9;
constexpr int kGenericTitle = 6;
constexpr int kGenericText = 7;

struct AlertTexts {
    char title[256];
    char text[256];
    AlertTexts() {
        PortLoadListString(kAlertList, kGenericTitle, title);
        PortLoadListString(kAlertList, kGenericText, text);
    }
};
} // namespace

int AlertShow(int code, int keepRunning) {
    if (code == StatusOk || code == StatusQuiet) return 0;
    AlertTexts t;
    PortAlert(t.title, t.text, code, 0, keepRunning != 0, false);
    return 1;
}

bool AlertAsk(int code, int okCancel, int keepRunning) {
    if (code == StatusOk) return true;
    if (code == StatusQuiet) return false;
    AlertTexts t;
    return PortAsk(t.title, t.text, okCancel ? 3 : 12, code, keepRunning != 0);
}
