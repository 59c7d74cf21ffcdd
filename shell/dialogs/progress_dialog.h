#pragma once
// The window of a long operation: its caption, an optional bar and an optional Cancel, which
// clears the operation's continue flag.
#include <QDialog>

class QProgressBar;
class QPushButton;

class CProgressDialog : public QDialog {
    Q_OBJECT
public:
    CProgressDialog(const QString& caption, int maximum, bool cancelAllowed);
    QProgressBar* Bar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }
    void SetPosition(int position);
    void reject() override;

private:
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool cancelAllowed_;
};
