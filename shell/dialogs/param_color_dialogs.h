#pragma once
// The Parametric Color dialogs: one value shown as a spectrum or grey scale, with previews of
// the three repeat modes, and three values as red, green, blue or hue, saturation, value.
#include "shell/dialogs/krv_dialog.h"

#include <QPushButton>

class QLabel;
class QRadioButton;
class SmartEdit;

// An owner-drawn preview of a repeat mode: the colours of t from -0.9 to 1.9 across the
// button, black where t is 0 and 1.
class CParamColorPreview : public QPushButton {
    Q_OBJECT
public:
    CParamColorPreview(int repeat, QWidget* parent);
    void SetGrey(bool grey);
    // The columns where t = 0 and t = 1 in a client of that width.
    static void MarkColumns(int width, int* zero, int* one);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int repeat_;
    bool grey_ = false;
};

class CParamColorDialogBase : public CKRVDialog {
    Q_OBJECT
public:
    CParamColorDialogBase(bool three, void* request, PortApplyCallback apply, QWidget* parent);
    void LoadFromRequest() override;
    bool DoDataExchange(ExchangeContext* context) override;

protected:
    // Applies what the controls hold at once; text that does not parse is not reported.
    void ApplyLive();
    virtual void OnFromToChanged() { ApplyLive(); }
    PropertyItem* Items() const { return static_cast<PropertyItem*>(Request()); }

    bool three_;
    QLabel* singular_;
    QLabel* plural_;
    QRadioButton* model_[2];
    QRadioButton* repeat_[3];
    SmartEdit* from_;
    SmartEdit* to_;
    bool quiet_ = false;
};

class CParamColorDialog : public CParamColorDialogBase {
    Q_OBJECT
public:
    CParamColorDialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
    CParamColorPreview* Preview(int repeat) const { return previews_[repeat]; }
    QLabel* RangeLabel(int repeat, bool right) const { return labels_[repeat][right ? 1 : 0]; }

protected:
    void OnFromToChanged() override;
    void OnInitDialog() override;

private:
    void CopyLabels();
    CParamColorPreview* previews_[3];
    QLabel* labels_[3][2];
};

class CParamColor3Dialog : public CParamColorDialogBase {
    Q_OBJECT
public:
    CParamColor3Dialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
};

void ParamColorDialogsRegister();
