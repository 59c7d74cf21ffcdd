#pragma once
// The Iterate dialog: the engine's mapping table, drawn and hit-tested by the engine, the
// Structure and Display menus, the keys of the dialog's commands, and a live preview in the
// sketch through the apply callback.
#include "shell/dialogs/krv_dialog.h"

#include <QWidget>

class QLabel;
class QPushButton;
class CPopupMenuButton;

enum : int {
    kIterateTable = 1302,
    kIterateStatus = 1298,
    kIterateFrame = 1304,
    kIterateStructure = 1299,
    kIterateDisplay = 1300,
};

// The engine-drawn mapping table (control 1302).
class CIterateTable : public QWidget {
    Q_OBJECT
public:
    CIterateTable(void* request, QWidget* parent);
    // Lays the table out with the dialog's style values; its size.
    QSize Layout();

Q_SIGNALS:
    void clickedAt(QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void* request_;
};

// The command a key gives in the dialog, or -1.
int IterateKeyCommand(int key, Qt::KeyboardModifiers modifiers, const QString& text);

class CIterateDialog : public CKRVDialog {
    Q_OBJECT
public:
    CIterateDialog(void* request, PortApplyCallback apply, bool pick, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;
    void OnInitDialog() override;
    // Shows the message that hovering over the sketch left.
    void PickTracked() override;

    // Runs a command of the menus or keys, then applies.
    void RunCommand(int command);
    // The menus as they would show (text, id, enabled, checked), for the buttons and tests.
    struct MenuEntry {
        QString text;
        int id;
        bool enabled, checked;
    };
    std::vector<MenuEntry> StructureMenu() const;
    std::vector<MenuEntry> DisplayMenu() const;
    // A menu choice by id: ids 1000..1017 run command id - 1000; anything else does nothing.
    void MenuChosen(int id);
    // Grows the dialog when the table does not fit its control; true when it grew.
    bool FitTable();

    CIterateTable* Table() const { return table_; }
    QLabel* Status() const { return status_; }
    QPushButton* IterateButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    CPopupMenuButton* StructureButton() const { return structure_; }
    CPopupMenuButton* DisplayButton() const { return display_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunMenu(const std::vector<MenuEntry>& entries, CPopupMenuButton* button);
    PropertyItem* Items() const { return static_cast<PropertyItem*>(Request()); }

    CIterateTable* table_;
    QLabel* status_;
    QPushButton* ok_;
    QPushButton* cancel_;
    CPopupMenuButton* structure_;
    CPopupMenuButton* display_;
};

void IterateDialogRegister(bool on);
