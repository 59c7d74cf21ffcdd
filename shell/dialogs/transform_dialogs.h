#pragma once
// The Translate, Rotate and Dilate dialogs: the vector, angle or ratio of a transformation as
// typed values or as marks, on the current sketch's transformation request, previewed live.
#include "shell/dialogs/krv_dialog.h"

#include <QHash>
#include <QWidget>

class QButtonGroup;
class QRadioButton;
class SmartEdit;
class CMfsStatic;
struct SketchRecord;

// One row of the Translate dialog's visibility table. Form bits: 1 polar, 2 rectangular,
// 4 marked. State bits: 1 fixed distance, 2 marked distance, 4 fixed angle, 8 marked angle,
// 0x10 fixed vertical, 0x20 marked vertical. Flags: 1 hide when the state does not match,
// 2 keep enabled when it does not match.
struct TranslateVisibility {
    int control;
    int formMask;
    int stateMask;
    int flags;
};
extern const TranslateVisibility kTranslateVisibility[23];

// What the three dialogs share: the request and the sketch it belongs to, one remembered
// position, picking, the radios that preview at once and the mark displays.
class CTransformDialog : public CKRVDialog {
    Q_OBJECT
public:
    CTransformDialog(void* request, PortApplyCallback apply, bool pick);

    PropertyItem* Items() const { return static_cast<PropertyItem*>(Request()); }
    bool Apply(bool save) override;
    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;
    void OnSketchPick(int pickOut) override;
    // Loads the controls and puts the focus on the first typed value shown.
    void OnInitDialog() override;

    SmartEdit* Field(int id) const;
    QRadioButton* Radio(int id) const;
    CMfsStatic* Display(int id) const;

protected:
    // The controls into the request; false when a value was refused.
    virtual bool Save(ExchangeContext* context) = 0;

    QButtonGroup* NewGroup();
    QWidget* AddBox(int id, const QString& title, QRect units);
    QRadioButton* AddRadio(int id, const QString& text, QRect units, QButtonGroup* group,
                           bool previews = true);
    SmartEdit* AddField(int id, QRect units);
    QWidget* AddUnitLabel(int id, QRect units);
    CMfsStatic* AddDisplay(int id, QRect units);
    // Help, Cancel and OK along the bottom; the dialog takes its size from them.
    void AddButtons(const QString& okText, int top, int width);

    void Check(int id);
    int CheckedOf(int firstId, int count) const;
    void SetUnitLabel(int id, int listItem);
    // A typed value into its field, and back; the text being typed stays while the request
    // holds what it gave.
    void LoadField(int id, double value);
    bool SaveField(int id, double* value, ExchangeContext* context);
    // The text of a kind of mark into a display; true when something of the kind is marked.
    bool ShowMark(int displayId, int kind);
    void ShowControl(int id, bool visible, bool enabled);
    bool Visible(int id) const;
    // The marked centre, which Rotate and Dilate cannot do without.
    bool RequireCentre(ExchangeContext* context);

private:
    void OnRadio();
    SketchRecord* sketch_;
    QHash<int, double> saved_; // by field: the value its text last gave the request
};

class CTranslateDialog : public CTransformDialog {
    Q_OBJECT
public:
    CTranslateDialog(void* request, PortApplyCallback apply, bool pick);
    void LoadFromRequest() override;
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

protected:
    bool Save(ExchangeContext* context) override;
};

class CRotateDialog : public CTransformDialog {
    Q_OBJECT
public:
    CRotateDialog(void* request, PortApplyCallback apply, bool pick);
    void LoadFromRequest() override;
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

protected:
    bool Save(ExchangeContext* context) override;
};

class CDilateDialog : public CTransformDialog {
    Q_OBJECT
public:
    CDilateDialog(void* request, PortApplyCallback apply, bool pick);
    void LoadFromRequest() override;
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

protected:
    bool Save(ExchangeContext* context) override;
};

// The line between the numerator and the denominator of a typed ratio.
class CFractionBar : public QWidget {
    Q_OBJECT
public:
    explicit CFractionBar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Hands the three dialogs to the port's dialog runner (null runners with off).
void TransformDialogsRegister(bool on);
