#pragma once
// Asks for the name of a new custom tool; its check box shows or hides the Script View at once.
#include <QDialog>

class QLineEdit;
class QCheckBox;

class CNewToolDialog : public QDialog {
    Q_OBJECT
public:
    explicit CNewToolDialog(QWidget* parent = nullptr);
    void SetName(const QString& name);
    QString Name() const;
    QLineEdit* NameEdit() const { return edit_; }
    QCheckBox* ScriptViewBox() const { return box_; }

    // Runs the dialog on a 256-byte engine buffer: true on OK, the buffer then holding the
    // name (at most 255 bytes); unchanged on Cancel.
    static bool Ask(char* name);

private:
    QLineEdit* edit_;
    QCheckBox* box_;
};
