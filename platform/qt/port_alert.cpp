/*
 * Shows alerts and questions as modal Qt message boxes or, while unattended, opens no box and
 * takes the replies from queues filled beforehand. Each unattended prompt is appended to a record
 * together with the reply it got, and the caller collects that record afterwards. Two-way
 * questions and three-way questions draw on separate queues, so a reply must be queued in the one
 * its prompt reads. Replies are used in the order they were queued, and an empty queue gives the
 * declining reply instead of waiting.
 */
#include "engine/core/port.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"

#include <QApplication>
#include <QMessageBox>
#include <deque>

namespace {
bool gUnattended = false;
std::deque<bool> gAnswers;
std::vector<PortRecordedPrompt> gRecorded;
// A count rather than a flag, so that closing a nested box does not clear the state while an outer
// one is still open.
int gModalAlerts = 0;

// Finds the parent for a box: the active window, else the first visible main window. With neither
// it returns null and the box opens without a parent.
QWidget* MainWindow() {
    QWidget* w = QApplication::activeWindow();
    if (w) return w;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QMainWindow")) return top;
    return nullptr;
}

// Keeps the modal-alert flag set while a box is open, unless the caller keeps running.
struct ModalAlertScope {
    // Remembered so that the destructor takes back only what this scope added.
    bool counted;
    explicit ModalAlertScope(bool keepRunning) : counted(!keepRunning) {
        if (counted) ++gModalAlerts;
    }
    ~ModalAlertScope() {
        if (counted) --gModalAlerts;
    }
};
} // namespace

void PortSetUnattended(bool on) { gUnattended = on; }
bool PortIsUnattended() { return gUnattended; }
void PortQueueAnswer(bool answer) { gAnswers.push_back(answer); }

std::vector<PortRecordedPrompt> PortTakeRecordedPrompts() {
    std::vector<PortRecordedPrompt> out;
    // The swap leaves the record empty, so a prompt is handed out once.
    out.swap(gRecorded);
    return out;
}

void PortRecordPrompt(const PortRecordedPrompt& prompt) { gRecorded.push_back(prompt); }

bool PortNextAnswer() {
    if (gAnswers.empty()) return false;
    bool a = gAnswers.front();
    gAnswers.pop_front();
    return a;
}

void PortAlert(const char* title, const char* text, int code, int /*helpItem*/, bool keepRunning,
               bool notice) {
    if (gUnattended) {
        PortRecordPrompt({PortRecordedPrompt::Alert, title ? title : "", text ? text : "", code, 0,
                          notice, false});
        return;
    }
    ModalAlertScope scope(keepRunning);
    QMessageBox box(notice ? QMessageBox::Information : QMessageBox::Warning, KrvToQString(title),
                    KrvToQString(text), QMessageBox::Ok, MainWindow());
    box.exec();
}

bool PortAsk(const char* title, const char* text, int buttonSet, int code, bool keepRunning) {
    if (gUnattended) {
        // Taken before recording, because the record carries the answer.
        bool answer = PortNextAnswer();
        PortRecordPrompt({PortRecordedPrompt::Question, title ? title : "", text ? text : "", code,
                          buttonSet, false, answer});
        return answer;
    }
    ModalAlertScope scope(keepRunning);
    // Only 12 gives Yes and No; any other set gives OK and Cancel.
    QMessageBox::StandardButtons buttons = buttonSet == 12
                                               ? (QMessageBox::Yes | QMessageBox::No)
                                               : (QMessageBox::Ok | QMessageBox::Cancel);
    QMessageBox box(QMessageBox::Question, KrvToQString(title), KrvToQString(text), buttons,
                    MainWindow());
    int r = box.exec();
    // Closing the box without choosing counts as a refusal.
    return r == QMessageBox::Ok || r == QMessageBox::Yes;
}

namespace {
std::vector<int> gChoices;
std::vector<std::string> gFileNames;
} // namespace

void PortQueueChoice(int choice) { gChoices.push_back(choice); }
int PortNextChoice() {
    if (gChoices.empty()) return PortChoiceCancel;
    int c = gChoices.front();
    gChoices.erase(gChoices.begin());
    return c;
}
void PortQueueFileName(const std::string& path) { gFileNames.push_back(path); }
std::string PortNextFileName() {
    if (gFileNames.empty()) return {};
    std::string p = gFileNames.front();
    gFileNames.erase(gFileNames.begin());
    return p;
}

// Boxes opened with keepRunning are not counted, so this can be false while one is on screen.
bool PortAlertShowing() { return gModalAlerts > 0; }

void PortBeep() {
    if (!gUnattended) QApplication::beep();
}

int PortAskYesNoCancel(const char* title, const char* text) {
    if (gUnattended) {
        int choice = PortNextChoice();
        // The record holds only whether the choice was Yes; No and Cancel both appear as false.
        gRecorded.push_back({PortRecordedPrompt::Question, title ? title : "", text ? text : "", 0,
                             14, false, choice == PortChoiceYes});
        return choice;
    }
    ModalAlertScope scope(false);
    QMessageBox box(QMessageBox::Warning, KrvToQString(title), KrvToQString(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, MainWindow());
    const int r = box.exec();
    return r == QMessageBox::Yes  ? PortChoiceYes
           : r == QMessageBox::No ? PortChoiceNo
                                  : PortChoiceCancel;
}
