#pragma once
// New Parameter: a parameter's name, value and unit kind (none, angle, distance). Editing an
// existing parameter offers no unit choice and the dialog is shorter by the units frame.
#include "shell/dialogs/krv_dialog.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QGroupBox;
class SmartEdit;

enum : int {
    kParamValue = 1252,
    kParamName = 1255,
    kParamUnitNone = 1266,
    kParamUnitAngle = 1267,
    kParamUnitDistance = 1268,
    kParamUnitFrame = 1305,
    kParamUnitLabel = 1306,
};

class CNewParameterDialog : public CKRVDialog {
    Q_OBJECT
public:
    CNewParameterDialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    // The port's runner of dialog type 9.
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

    SmartEdit* ValueField() const { return value_; }
    QLineEdit* NameField() const { return name_; }
    QRadioButton* UnitButton(int kind) const { return units_[kind]; }
    QLabel* UnitLabel() const { return unitLabel_; }
    QGroupBox* UnitFrame() const { return frame_; }

    bool DoDataExchange(ExchangeContext* context) override;

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowUnit(int kind);
    void FocusFirstField();
    bool focusValue_ = false;

    SmartEdit* value_;
    QLineEdit* name_;
    QRadioButton* units_[3];
    QLabel* unitLabel_;
    QGroupBox* frame_;
};
