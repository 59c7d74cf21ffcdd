#pragma once
#include <string>
// The Preferences sheet: Units, Color and Text, and in the advanced variant Export, Sampling
// and System, each a page on one item buffer of the engine's set.
#include "engine/core/port.h"
#include "shell/dialogs/properties_sheet.h"

class QCheckBox;

// Which control shows item i of a Preferences page kind (0: none).
int PreferenceItemControlMap(int pageKind, int itemIndex);

// The Apply To boxes: This Sketch is checked unless only new sketches are meant, New Sketches
// unless only this sketch is; at least one stays checked.
void PrefApplyToLoad(QCheckBox* thisSketch, QCheckBox* newSketches);
void PrefApplyToSave(QCheckBox* thisSketch, QCheckBox* newSketches);
void PrefApplyToClick(QCheckBox* clicked, QCheckBox* other);

class CPrefDlg : public CKRVPropSheet {
    Q_OBJECT
public:
    CPrefDlg(PreferenceSet* set, PortApplyCallback callback);
    ~CPrefDlg() override;
    void BuildPages(bool tearDown) override;
    PreferenceSet* Set() const { return set_; }
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
    static void RegisterWithPort();

private:
    PreferenceSet* set_;
};

// A Preferences page; the first three carry the Apply To boxes.
class PrefPage : public KrvFormPage {
    Q_OBJECT
public:
    PrefPage(PropertyItem* items, int pageKind);
    bool ExchangeItems(ExchangeContext* context) override;
    QCheckBox* ThisSketchBox() const;
    QCheckBox* NewSketchesBox() const;

protected:
    void AddApplyTo();
    // What the page does before (load: after) its items are exchanged.
    virtual void BeforeItems(bool /*saving*/) {}
    virtual void AfterItems(bool /*saving*/) {}
};

class PrefUnitPage : public PrefPage {
    Q_OBJECT
public:
    explicit PrefUnitPage(PropertyItem* items);

protected:
    void BeforeItems(bool saving) override;
};

class PrefColorPage : public PrefPage {
    Q_OBJECT
public:
    explicit PrefColorPage(PropertyItem* items);
    void OnColorButton(int id);

protected:
    void AfterItems(bool saving) override;
};

class PrefTextPage : public PrefPage {
    Q_OBJECT
public:
    explicit PrefTextPage(PropertyItem* items);
};

class PrefExportPage : public PrefPage {
    Q_OBJECT
public:
    explicit PrefExportPage(PropertyItem* items);

protected:
    void BeforeItems(bool saving) override;
};

class PrefSamplePage : public PrefPage {
    Q_OBJECT
public:
    explicit PrefSamplePage(PropertyItem* items);
};

class PrefSystemPage : public PrefPage {
    Q_OBJECT
public:
    explicit PrefSystemPage(PropertyItem* items);
    void OnResetAll();
    void OnEditColorMenu();

protected:
    void BeforeItems(bool saving) override;
    void AfterItems(bool saving) override;

private:
    // A stored font this machine lacks: the list shows the one used instead, and confirming
    // with that one still shown keeps the stored name.
    std::string missingFont_;
    bool fontChosen_ = false, fontWatched_ = false;
};
