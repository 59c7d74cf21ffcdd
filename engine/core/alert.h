#pragma once
// Alerts: a status code shown to the user as a message or a question.

enum AlertCode : int {
    AlertNoMemory = 100,
};

int AlertShow(int code, int keepRunning);
bool AlertAsk(int code, int okCancel, int keepRunning);
