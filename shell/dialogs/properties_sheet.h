#pragma once
// The Properties sheet and its pages: one page per item buffer of the engine's set, rebuilt when
// the user switches to another object (picked in the sketch or chosen among parents and
// children).
#include "engine/core/port.h"
#include "shell/dialogs/prop_sheet.h"

#include <QString>

class QButtonGroup;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class CPopupMenuButton;
class SmartEdit;
struct ObjectRecord;

// Which control shows item i of a Properties page kind (0: none).
int PropertyItemControlMap(int pageKind, int itemIndex);

// One entry of a sheet's item-to-control map, and the lookup in such a table.
struct PageControlRow {
    int page;
    int item;
    int control;
};
template <size_t N>
int PageControlLookup(const PageControlRow (&table)[N], int pageKind, int itemIndex) {
    for (const PageControlRow& r : table)
        if (r.page == pageKind && r.item == itemIndex) return r.control;
    return 0;
}
// Item of a string list as the controls show it.
QString DialogListText(int list, int item);

// A page whose controls are built in code, row by row, each registered by its id.
class KrvFormPage : public KRVPropPage {
    Q_OBJECT
public:
    KrvFormPage(PropertyItem* items, void* object, PropControlMap map, int pageKind, int count,
                QWidget* parent = nullptr);

protected:
    // Controls go into the current row (a new row each call of Row) of the current box.
    void Row();
    void Stretch();
    QGroupBox* Group(int id, const QString& title);
    void EndGroup();
    QCheckBox* Check(int id, const QString& text);
    QRadioButton* Radio(int id, const QString& text, bool newGroup = false);
    QLineEdit* Edit(int id);
    SmartEdit* Smart(int id, const char* allowed = nullptr);
    QComboBox* Combo(int id);
    QLabel* Text(int id, const QString& text);
    QPushButton* Button(int id, const QString& text);
    CPopupMenuButton* Popup(int id, const QString& text);
    void Add(int id, QWidget* w);
    QWidget* C(int id) const { return Control(id); }
    // Saves the page; with apply the sheet also tells the engine.
    bool SavePage(bool apply = false);
    void LoadPage();
    PropertyItem& It(int i) const { return Items()[i]; }
    ObjectRecord* Obj() const { return static_cast<ObjectRecord*>(Object()); }

private:
    QBoxLayout* outer_;
    QBoxLayout* box_;
    QBoxLayout* row_ = nullptr;
    QButtonGroup* radios_ = nullptr;
};

class CPropDlg : public CKRVPropSheet {
    Q_OBJECT
public:
    CPropDlg(PropertySet* set, bool pick, bool hasCallback, PortApplyCallback callback);
    ~CPropDlg() override;

    void BuildPages(bool tearDown) override;
    void BuildPagesFor(int pageKind);
    void RemovePagesExceptFirst();
    PropertySet* Set() const { return set_; }
    // The page showing a page kind, or null.
    KRVPropPage* PageOfKind(int pageKind) const;
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
    static void RegisterWithPort();

private:
    void Retitle();
    PropertySet* set_;
    ObjectRecord** object_ = nullptr; // the object page's item 0
};

// The title of the sheet on an object: "Properties of" its type name and label, or shorter
// forms when that is longer than 45 characters.
QString PropsSheetTitle(ObjectRecord* object);

class PropObjectPage : public KrvFormPage {
    Q_OBJECT
public:
    PropObjectPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;
    void ShowRelativesMenu(int buttonId);
    // Chooses an object of the Parents or Children list as a user's menu choice would.
    void SwitchToRelative(ObjectRecord* relative);
};

class PropLabelPage : public KrvFormPage {
    Q_OBJECT
public:
    PropLabelPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;
    void OnStyle();
};

class PropLocusPage : public KrvFormPage {
    Q_OBJECT
public:
    PropLocusPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;
    bool FunctionPlot() const { return function_; }

private:
    bool function_;
};

class PropMeasurePage : public KrvFormPage {
    Q_OBJECT
public:
    PropMeasurePage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;

private:
    void SetUpFirstButton();
};

class PropHideShowButtonPage : public KrvFormPage {
    Q_OBJECT
public:
    PropHideShowButtonPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;

private:
    void Update();
};

class PropMoveButtonPage : public KrvFormPage {
    Q_OBJECT
public:
    PropMoveButtonPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;

private:
    void Update();
};

class PropButtonPage : public KrvFormPage {
    Q_OBJECT
public:
    PropButtonPage(PropertyItem* items, void* object, PropControlMap map);
};

class PropLinkButtonPage : public KrvFormPage {
    Q_OBJECT
public:
    PropLinkButtonPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;
    void SetButtonChoice(int ordinal);
    void SetPageChoice(int page);
    int ChosenPage() const { return page_; }
    int ChosenButton() const { return button_; }
    void OnPageMenu();
    void OnButtonMenu();

private:
    void EnableChoice(bool url);
    int page_ = 0;
    int button_ = 0;
};

class PropPresentButtonPage : public KrvFormPage {
    Q_OBJECT
public:
    PropPresentButtonPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;

private:
    void UpdateVisibility();
};

class PropIterationPage : public KrvFormPage {
    Q_OBJECT
public:
    PropIterationPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;
};

class PropParameterPage : public KrvFormPage {
    Q_OBJECT
public:
    PropParameterPage(PropertyItem* items, void* object, PropControlMap map);
    bool ExchangeItems(ExchangeContext* context) override;
};

class PropTablePage : public KrvFormPage {
    Q_OBJECT
public:
    PropTablePage(PropertyItem* items, void* object, PropControlMap map);
};

class PropAnimationPage : public KrvFormPage {
    Q_OBJECT
public:
    PropAnimationPage(PropertyItem* items, void* object, PropControlMap map);
    ~PropAnimationPage() override;
    bool ExchangeItems(ExchangeContext* context) override;
    void UpdateControls();
    void FillTargetList();
    void ApplyFields();
    // The sheet grows while this page shows and shrinks back when another one does.
    void Grow();
    void Shrink();
    QSize Grown() const { return grown_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QSize grown_;
    bool updating_ = false;
};
