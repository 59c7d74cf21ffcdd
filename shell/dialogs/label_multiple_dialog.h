#pragma once
// The Label Multiple Objects dialog: the first label of a sequence of labels, with an example
// the engine composes as the label is typed.
#include "shell/dialogs/krv_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class CMfsStatic;

class CLabelMultipleDialog : public CKRVDialog {
    Q_OBJECT
public:
    enum : int { IdFirstLabel = 1252, IdExample = 1379, IdShowLabels = 1159 };
    CLabelMultipleDialog(void* request, PortApplyCallback apply);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

    PropertyItem* Items() const { return static_cast<PropertyItem*>(Request()); }
    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;

    QLineEdit* edit = nullptr;
    CMfsStatic* example = nullptr;
    QCheckBox* showLabels = nullptr;
    QPushButton* okButton = nullptr;
};
