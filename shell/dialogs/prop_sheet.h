#pragma once
// Tabbed sheets whose pages each exchange one item array of the engine (Properties,
// Preferences): OK, Cancel and Help, a change callback heard after every page save, and
// picking in the sketch.
#include "engine/core/port.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/property_items.h"

#include <QDialog>
#include <QWidget>

class QTabWidget;
class QPushButton;
class CKRVPropSheet;

// Which control shows item i of a page kind (0: none).
using PropControlMap = int (*)(int pageKind, int itemIndex);

// The page kind whose items were exchanged last: the page that was showing.
extern int LastExchangedPageKind;

class KRVPropPage : public QWidget, public DialogControls {
    Q_OBJECT
public:
    KRVPropPage(PropertyItem* items, void* object, PropControlMap map, int pageKind, int count,
                QWidget* parent = nullptr);
    explicit KRVPropPage(QWidget* parent = nullptr);

    void SetHelpItem(int item) { helpItem_ = item; }
    virtual int GetHelpItem() const { return helpItem_; }
    virtual void OnHelp();
    // Every item with a control, in order, even after one failed; true when all succeeded.
    virtual bool ExchangeItems(ExchangeContext* context);
    // The items, then (when saving) the sheet's change callback, and a reload when the engine
    // changed the record.
    virtual bool DoDataExchange(ExchangeContext* context);

    PropertyItem* Items() const { return items_; }
    int ItemCount() const { return count_; }
    int PageKind() const { return kind_; }
    void* Object() const { return object_; }
    CKRVPropSheet* Sheet() const;
    void AddControl(int id, QWidget* control) { SetControl(id, control); }
    QWidget* ControlsWindow() override { return this; }

private:
    int helpItem_ = 0;
    int kind_ = 0;
    int count_ = 0;
    PropertyItem* items_ = nullptr;
    void* object_ = nullptr;
    PropControlMap map_ = nullptr;
};

class CKRVPropSheet : public QDialog, public PickClient {
    Q_OBJECT
public:
    CKRVPropSheet(const QString& caption, bool pick, void* record, bool hasCallback,
                  PortApplyCallback callback, QWidget* parent = nullptr, int firstPage = 0);
    ~CKRVPropSheet() override;

    void AddPageWithHelp(KRVPropPage* page, int helpItem, const QString& title);
    void RemovePage(KRVPropPage* page);
    // Takes out and deletes every page at once, exchanging none: the sheet is going.
    void DeletePages();
    KRVPropPage* Page(int index) const;
    KRVPropPage* ActivePage() const;
    int PageCount() const;
    void SetActivePage(int index);
    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* HelpButton() const { return help_; }
    QPushButton* CancelButton() const { return cancel_; }

    void* Record() const { return record_; }
    bool HasCallback() const { return hasCallback_ && callback_; }
    int CallChange() { return HasCallback() ? callback_(record_) : 0; }
    bool PickMode() const { return pickMode_; }

    // Builds the pages from the record (false) or removes them (true).
    virtual void BuildPages(bool tearDown);
    virtual bool Apply(bool save);
    virtual bool RememberPosition(bool store, QPoint* point);
    int DoModal();

    QWidget* PickWindow() override { return this; }
    bool PickAllowed() const override { return pickMode_; }
    void PickAccepted(int out) override;
    using PickCallback = int (*)(void* record, int pickOut);
    void SetPickCallback(PickCallback cb) { pickCallback_ = cb; }

    void accept() override;
    void done(int result) override;

protected:
    virtual void OnInitDialog();
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTabChanged(int index);

    bool pickMode_;
    bool hasCallback_;
    void* record_;
    bool applying_ = false;
    PickClient* nextPickDialog_ = nullptr;
    PortApplyCallback callback_;
    PickCallback pickCallback_ = nullptr;
    int firstPage_;
    int current_ = -1;
    bool initialised_ = false;
    bool positionSaved_ = false;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* help_;
};
