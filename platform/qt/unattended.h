#pragma once
// Unattended mode for tests: alerts, questions and dialogs are recorded instead of shown,
// and questions are answered from a queue the test fills. No Qt here, so engine tests can
// use it directly.
#include <functional>
#include <string>
#include <vector>

struct PortRecordedPrompt {
    enum Kind { Alert, Question, Dialog } kind;
    std::string title; // as the engine gave it (single-byte text)
    std::string text;
    int code;
    int buttons; // question button set; 0 for alerts
    bool notice; // alerts: the notice flag
    bool answer; // questions: what was answered
};

void PortSetUnattended(bool on);
bool PortIsUnattended();
// Queues answers for the next questions; with the queue empty a question is answered false.
void PortQueueAnswer(bool answer);
std::vector<PortRecordedPrompt> PortTakeRecordedPrompts();
// Records a prompt; the dialog runners of later layers call this in unattended mode.
void PortRecordPrompt(const PortRecordedPrompt& prompt);
// Takes the next queued answer (false when none).
bool PortNextAnswer();

// Three-way questions (save changes: Yes, No, Cancel) take their answers from a queue of their
// own; with it empty the answer is Cancel, which neither writes nor loses anything.
enum PortChoice : int { PortChoiceYes = 0, PortChoiceNo = 1, PortChoiceCancel = 2 };
void PortQueueChoice(int choice);
int PortNextChoice();
// File dialogs take the chosen path from a queue too; an empty path (or none queued) is a
// cancelled dialog.
void PortQueueFileName(const std::string& path);
std::string PortNextFileName();

// Dialogs take their answers from a queue too: the dialog is built and loaded as usual but not
// shown, act runs on it (the QDialog, as a user's typing would), and it closes with OK or
// Cancel. With none queued the dialog is cancelled. The dialog is recorded as a prompt of kind
// Dialog with its type as the code and its title.
struct PortDialogAnswer {
    bool ok = false;
    std::string text;                      // a one-field dialog's text (the New Tool name)
    std::function<void(void* dialog)> act; // optional
};
void PortQueueDialogAnswer(const PortDialogAnswer& answer);
PortDialogAnswer PortNextDialogAnswer();
