/*
 * Builds the preferences sheet over a PreferenceSet, with one page for each item array that is
 * present. A page creates its controls under numeric ids, and a table ties item indexes to those
 * ids so that the base class can move values both ways. Hooks around that exchange fill the lists
 * before loading and finish what it leaves undone. Colour choices bypass it and are written
 * straight into their items or lists. The Apply To boxes share the global PrefsApplyTo, which
 * pages having them read on loading and set on saving.
 */
#include "shell/dialogs/preferences_sheet.h"

#include "engine/core/prefs.h"
#include "engine/interaction/dialogs/preferences.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/smart_edit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by page kind, like kTitles, so both must keep the order of the page kinds.
constexpr int kHelpItems[PrefsPageCount] = {21, 22, 23, 24, 25, 26};
constexpr const char* kTitles[PrefsPageCount] = {"Units",  "Color",    "Text",
                                                 "Export", "Sampling", "System"};
constexpr int kColorButtons = 8; // 1008..1015; the ninth colour has no button
// Tested against the first two bytes of a font record when the symbol font list is filled.
constexpr uint16_t kSymbolCharsetFlag = 0x0200;

// Each row holds page kind, item index and control id. Ids such as 1159 and 1280 recur on several
// pages, so an id means something only together with its page. Color items from 3 on and System
// item 5 have no row because button handlers edit them directly.
constexpr PageControlRow kControlMap[] = {
    {0, 0, 1110}, {0, 1, 1108}, {0, 2, 1111}, {0, 3, 1112}, {0, 4, 1115}, {1, 0, 1159},
    {1, 1, 1166}, {1, 2, 1261}, {2, 0, 1105}, {2, 1, 1106}, {2, 2, 1159}, {3, 0, 1159},
    {3, 1, 1279}, {3, 2, 1280}, {4, 0, 1256}, {4, 1, 1257}, {4, 2, 1258}, {4, 3, 1259},
    {5, 0, 1252}, {5, 1, 1254}, {5, 2, 1253}, {5, 3, 1255}, {5, 4, 1280}, {5, 6, 1281},
};

// A colour button that shows its item's colour over its whole face.
class ColorButton : public QPushButton {
public:
    // Keeps a pointer to the item and reads the colour at each painting, so after the item changes
    // an update() is enough, and the items must outlive the button.
    ColorButton(PropertyItem* item, QWidget* parent) : QPushButton(parent), item_(item) {
        setFixedSize(40, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DrawToQColor(static_cast<uint32_t>(item_->value.integer)));
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    PropertyItem* item_;
};

// Loading can happen more than once; the count check keeps the entries from being added again.
void FillIfEmpty(QComboBox* combo, const QStringList& items) {
    if (combo && !combo->count()) combo->addItems(items);
}

// The position in the list equals the number of decimal places, from 0 for units to 5 for hundred
// thousandths, so the order matters.
QStringList Precisions() {
    return {"units",       "tenths",          "hundredths",
            "thousandths", "ten thousandths", "hundred thousandths"};
}

} // namespace

int PreferenceItemControlMap(int pageKind, int itemIndex) {
    return PageControlLookup(kControlMap, pageKind, itemIndex);
}

// Each box is cleared only when the target is exclusively the other one, so PrefsToBoth ticks
// both.
void PrefApplyToLoad(QCheckBox* thisSketch, QCheckBox* newSketches) {
    thisSketch->setChecked(PrefsApplyTo != PrefsToNewSketches);
    newSketches->setChecked(PrefsApplyTo != PrefsToSketch);
}

void PrefApplyToSave(QCheckBox* thisSketch, QCheckBox* newSketches) {
    // Three outcomes for four states: with This Sketch unticked the result is new sketches, even
    // if neither box is ticked. PrefApplyToClick keeps that last state from arising by clicks.
    PrefsApplyTo = !thisSketch->isChecked()   ? PrefsToNewSketches
                   : newSketches->isChecked() ? PrefsToBoth
                                              : PrefsToSketch;
}

// Runs after the click has already changed the box, so unticking the last ticked one ticks the
// other. The setChecked call emits no clicked(), so the two handlers do not set each other off.
void PrefApplyToClick(QCheckBox* clicked, QCheckBox* other) {
    if (!clicked->isChecked() && !other->isChecked()) other->setChecked(true);
}

// ---- the sheet ----------------------------------------------------------------------------

CPrefDlg::CPrefDlg(PreferenceSet* set, PortApplyCallback callback)
    : CKRVPropSheet(tr("Preferences"), false, set, callback != nullptr, callback, nullptr, -1),
      set_(set) {
    BuildPages(false);
}

CPrefDlg::~CPrefDlg() { BuildPages(true); }

void CPrefDlg::BuildPages(bool tearDown) {
    if (tearDown) {
        // Kept in the set, which outlives the sheet, so that the next sheet built on it can open
        // at the stored page.
        set_->firstPage = LastExchangedPageKind;
        DeletePages();
        return;
    }
    for (int k = 0; k < PrefsPageCount; ++k) {
        PropertyItem* items = set_->pages[k];
        // A null array means no tab for that kind, so later tabs move up and a tab's position can
        // differ from its kind.
        if (!items) continue;
        PrefPage* page = nullptr;
        switch (k) {
        case PrefsPageUnits:
            page = new PrefUnitPage(items);
            break;
        case PrefsPageColor:
            page = new PrefColorPage(items);
            break;
        case PrefsPageText:
            page = new PrefTextPage(items);
            break;
        case PrefsPageExport:
            page = new PrefExportPage(items);
            break;
        case PrefsPageSampling:
            page = new PrefSamplePage(items);
            break;
        default:
            page = new PrefSystemPage(items);
            break;
        }
        AddPageWithHelp(page, kHelpItems[k], tr(kTitles[k]));
    }
    if (set_->firstPage >= 0 && set_->firstPage < PageCount()) {
        // Selecting the first tab here is not a switch by the person, so the tab widget's signals
        // are held back.
        const QSignalBlocker block(Tabs());
        SetActivePage(set_->firstPage);
    }
}

bool CPrefDlg::Run(void* request, PortApplyCallback apply, int, bool) {
    // The sheet lives on the stack: its destructor tears the pages down and stores firstPage in
    // the request before the caller gets the result.
    CPrefDlg sheet(static_cast<PreferenceSet*>(request), apply);
    return sheet.DoModal() == QDialog::Accepted;
}

void CPrefDlg::RegisterWithPort() {
    PortSetDialogRunner(DlgPreferences, &CPrefDlg::Run, &CPrefDlg::staticMetaObject);
}

// ---- pages --------------------------------------------------------------------------------

PrefPage::PrefPage(PropertyItem* items, int pageKind)
    : KrvFormPage(items, nullptr, PreferenceItemControlMap, pageKind,
                  PrefPageFieldCount(pageKind)) {}

QCheckBox* PrefPage::ThisSketchBox() const { return qobject_cast<QCheckBox*>(C(1263)); }
QCheckBox* PrefPage::NewSketchesBox() const { return qobject_cast<QCheckBox*>(C(1264)); }

void PrefPage::AddApplyTo() {
    Row();
    Text(0, tr("Apply To:"));
    QCheckBox* mine = Check(1263, tr("This Sketch"));
    QCheckBox* others = Check(1264, tr("New Sketches"));
    Stretch();
    // Connected to clicked() rather than toggled(), so that loading the boxes from code does not
    // run the rule meant for the person's clicks.
    connect(mine, &QCheckBox::clicked, this, [mine, others] { PrefApplyToClick(mine, others); });
    connect(others, &QCheckBox::clicked, this, [mine, others] { PrefApplyToClick(others, mine); });
}

bool PrefPage::ExchangeItems(ExchangeContext* context) {
    // Pages built without AddApplyTo have no such boxes and leave PrefsApplyTo as it is.
    if (ThisSketchBox()) {
        if (context->saving)
            PrefApplyToSave(ThisSketchBox(), NewSketchesBox());
        else
            PrefApplyToLoad(ThisSketchBox(), NewSketchesBox());
    }
    // The order matters on loading: lists need their entries before the base class can select one.
    // AfterItems runs even if the exchange fails, and the base class's result is still what is
    // returned.
    BeforeItems(context->saving);
    const bool ok = KrvFormPage::ExchangeItems(context);
    AfterItems(context->saving);
    return ok;
}

PrefUnitPage::PrefUnitPage(PropertyItem* items) : PrefPage(items, PrefsPageUnits) {
    // Two columns of label and list, lined up row under row.
    QLabel* names[3];
    QComboBox* lists[5];
    names[0] = Text(0, tr("Distance:"));
    lists[0] = Combo(1110);
    Stretch();
    Text(0, tr("Precision:"));
    lists[1] = Combo(1108);
    Row();
    names[1] = Text(0, tr("Angle:"));
    lists[2] = Combo(1111);
    Stretch();
    Text(0, tr("Precision:"));
    lists[3] = Combo(1112);
    Row();
    names[2] = Text(0, tr("Other (Slope, Ratio, ...):"));
    Stretch();
    Text(0, tr("Precision:"));
    lists[4] = Combo(1115);
    int width = 0;
    // Only the first two labels are widened to match, since the third row has no list beside its
    // name.
    for (QLabel* l : {names[0], names[1]})
        width = std::max(width, l->sizeHint().width());
    for (QLabel* l : {names[0], names[1]})
        l->setMinimumWidth(width);
    for (QComboBox* c : lists)
        c->setMinimumWidth(150);
    AddApplyTo();
}

void PrefUnitPage::BeforeItems(bool saving) {
    if (saving) return;
    for (int id : {1108, 1112, 1115})
        FillIfEmpty(qobject_cast<QComboBox*>(C(id)), Precisions());
    FillIfEmpty(qobject_cast<QComboBox*>(C(1110)),
                {DialogListText(7, 3), DialogListText(7, 4), DialogListText(7, 5)});
    FillIfEmpty(qobject_cast<QComboBox*>(C(1111)),
                {DialogListText(7, 6), DialogListText(7, 7), DialogListText(7, 8)});
}

PrefColorPage::PrefColorPage(PropertyItem* items) : PrefPage(items, PrefsPageColor) {
    const char* names[kColorButtons] = {"Points", "Lines", "Circles",   "Interiors",
                                        "Plots",  "Loci",  "Selection", "Background"};
    for (int i = 0; i < kColorButtons; ++i) {
        if (i % 4 == 0) Row();
        Text(0, tr(names[i]));
        // Button id and item index advance together: Selection, at i = 6, has id 1014 and item 9.
        // OnColorButton reverses this, so both places must change together.
        const int id = 1008 + i;
        auto* b = new ColorButton(&It(3 + i), this);
        Add(id, b);
        connect(b, &QPushButton::clicked, this, [this, id] { OnColorButton(id); });
    }
    Row();
    Check(1159, tr("Fade Traces Over Time"));
    Row();
    Text(0, tr("Fast"));
    auto* slider = new QSlider(Qt::Horizontal, this);
    Add(1166, slider);
    Text(0, tr("Slow"));
    Row();
    Check(1261, tr("Update Automatically When Applying New Colors"));
    AddApplyTo();
}

void PrefColorPage::AfterItems(bool saving) {
    // The exchange does not know these buttons, so they are repainted here to show the colours
    // just loaded.
    if (!saving)
        for (int i = 0; i < kColorButtons; ++i)
            C(1008 + i)->update();
}

void PrefColorPage::OnColorButton(int id) {
    // Id 1010, for instance, leads to item 5, the circles' colour.
    PropertyItem& item = It(3 + id - 1008);
    QColorDialog dialog(DrawToQColor(static_cast<uint32_t>(item.value.integer)), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // The chooser's custom colours are the program's own list: edits there change it at once.
    ColorList* custom = PortGetCustomColors();
    // Qt's chooser has 16 custom slots, so later entries of a longer list stay untouched; without
    // a list nothing is copied either way.
    const int n = custom ? std::min<int>(custom->count, 16) : 0;
    for (int i = 0; i < n; ++i)
        QColorDialog::setCustomColor(i, DrawToQColor(custom->colours[i]));
    const int result = dialog.exec();
    // Copied back before the result is checked, so changed custom colours are kept even when the
    // dialog is cancelled; only the item's own colour depends on acceptance.
    for (int i = 0; i < n; ++i)
        custom->colours[i] = QColorToDraw(QColorDialog::customColor(i));
    if (result != QDialog::Accepted) return;
    item.value.integer = static_cast<int32_t>(QColorToDraw(dialog.selectedColor()));
    update();
    C(id)->update();
}

PrefTextPage::PrefTextPage(PropertyItem* items) : PrefPage(items, PrefsPageText) {
    Text(0, tr("Show Labels Automatically:"));
    Row();
    Check(1105, tr("As Objects Are Measured"));
    Row();
    Check(1106, tr("For All New Points"));
    Row();
    Check(1159, tr("Show Text Palette When Editing Captions"));
    AddApplyTo();
}

PrefExportPage::PrefExportPage(PropertyItem* items) : PrefPage(items, PrefsPageExport) {
    Check(1159, tr("Include Arrowheads On Lines, Rays, ..."));
    Row();
    Text(0, tr("Export Quality:"));
    Combo(1279);
    Row();
    Text(0, tr("Clipboard Image Scale:"));
    Combo(1280);
}

void PrefExportPage::BeforeItems(bool saving) {
    if (saving) return;
    FillIfEmpty(qobject_cast<QComboBox*>(C(1279)), {"1x", "5x", "10x"});
    FillIfEmpty(qobject_cast<QComboBox*>(C(1280)), {"100%", "200%", "400%", "800%"});
}

PrefSamplePage::PrefSamplePage(PropertyItem* items) : PrefPage(items, PrefsPageSampling) {
    Text(0, tr("Samples of New Point Loci:"));
    Stretch();
    Edit(1256);
    Row();
    Text(0, tr("Samples of New Function Plots:"));
    Stretch();
    Edit(1257);
    Row();
    Text(0, tr("Maximum Number of Locus/Plot Samples:"));
    Stretch();
    QLineEdit* maximum = Edit(1258);
    Row();
    Text(0, tr("Maximum Number of Iteration Samples:"));
    Stretch();
    Edit(1259);
    for (int id : {1256, 1257, 1258, 1259})
        C(id)->setFixedWidth(120);
    // The textEdited signal comes from typing and not from setText, so filling the field on
    // loading does not trigger Apply.
    connect(maximum, &QLineEdit::textEdited, this, [this] {
        if (Sheet()) Sheet()->Apply(true);
    });
}

PrefSystemPage::PrefSystemPage(PropertyItem* items) : PrefPage(items, PrefsPageSystem) {
    Text(0, tr("Base Animation Speed:"));
    Smart(1252);
    // Starts empty and, unlike the plain captions, is tied to an item by kControlMap, as is 1255
    // below.
    Text(1254, "");
    Row();
    Text(1378, tr("Screen Resolution:"));
    Smart(1253);
    Text(1255, "");
    Row();
    Text(1377, tr("Math Symbol Font:"));
    Combo(1280);
    Row();
    Text(1375, tr("Anti-Aliased Graphics:"));
    Combo(1281);
    Row();
    QPushButton* colors = Button(1262, tr("Edit Color Menu..."));
    QPushButton* reset = Button(1260, tr("Reset All Preferences"));
    connect(reset, &QPushButton::clicked, this, &PrefSystemPage::OnResetAll);
    connect(colors, &QPushButton::clicked, this, &PrefSystemPage::OnEditColorMenu);
    // Anti-aliased drawing is always there on this platform.
    FillIfEmpty(qobject_cast<QComboBox*>(C(1281)),
                {tr("Never"), tr("When Speed Permits"), tr("Always")});
}

void PrefSystemPage::BeforeItems(bool saving) {
    if (saving) return;
    auto* combo = qobject_cast<QComboBox*>(C(1280));
    // Rebuilt at each load, unlike the fixed lists, so it follows the fonts present at that
    // moment.
    combo->clear();
    const int count = PortFontCount();
    const char* stored = static_cast<const char*>(It(4).value.pointer);
    int storedAt = -1, symbolAt = -1, firstSymbol = -1;
    for (int id = 2; id <= count && count >= 2; ++id) {
        char record[300] = {};
        // Called without a buffer, FontGetInfo gives the size needed; a record over 300 bytes is
        // left out of the list rather than cut.
        if (FontGetInfo(nullptr, id) > int(sizeof record)) continue;
        FontGetInfo(record, id);
        // The flags are stored low byte first: bytes 0x00 0x02 make 0x0200, the symbol flag. The
        // name follows at offset 2.
        const uint16_t flags = uint16_t(uint8_t(record[0]) | uint8_t(record[1]) << 8);
        const QString name = KrvToQString(record + 2);
        // Taken from the list and not from the font id, because skipped fonts leave gaps in the
        // ids.
        const int at = combo->count();
        combo->addItem(name);
        const bool symbol = flags & kSymbolCharsetFlag;
        if (stored && name == KrvToQString(stored)) storedAt = at;
        if (symbol && name == "Symbol" && symbolAt < 0) symbolAt = at;
        if (symbol && firstSymbol < 0) firstSymbol = at;
    }
    // The font the preferences name comes first, so that confirming changes nothing.
    const int chosen = storedAt >= 0      ? storedAt
                       : symbolAt >= 0    ? symbolAt
                       : firstSymbol >= 0 ? firstSymbol
                                          : 0;
    combo->setCurrentIndex(combo->count() ? chosen : -1);
    // Copies the name of a font that is not in the list, because saving may overwrite the buffer
    // it came from. It stays empty when the font was found or none is stored.
    missingFont_ = stored && storedAt < 0 ? stored : "";
    // Reset after the list has been refilled and selected, since on a second load those steps
    // already fire the watcher connected below.
    fontChosen_ = false;
    if (!fontWatched_) {
        // Any change from here on is the person's choice, even back to the font first shown.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { fontChosen_ = true; });
        fontWatched_ = true;
    }
}

// Saving would otherwise replace the name of a missing font by the substitute shown in the list.
// If the stored font is absent, Symbol is shown and the list is left alone, the stored name is put
// back; once the person picks an entry, that choice stands.
void PrefSystemPage::AfterItems(bool saving) {
    char* name = static_cast<char*>(It(4).value.pointer);
    if (!saving || missingFont_.empty() || !name) return;
    if (fontChosen_) return;
    // The page's buffer holds a preference's name.
    std::snprintf(name, size_t(kPrefsSymbolFontSize), "%s", missingFont_.c_str());
}

void PrefSystemPage::OnResetAll() {
    CKRVPropSheet* sheet = Sheet();
    if (!sheet) return;
    // The reset works on the sheet's record; loading the page afterwards brings the new values
    // into its controls, which would otherwise still show the old ones.
    PrefsResetAll(sheet->Record());
    LoadPage();
    update();
}

void PrefSystemPage::OnEditColorMenu() {
    auto* list = static_cast<ColorList*>(It(5).value.pointer);
    if (!list) return;
    QColorDialog dialog(this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const int n = list->count < 16 ? list->count : 16;
    for (int i = 0; i < n; ++i)
        QColorDialog::setCustomColor(i, DrawToQColor(list->colours[i]));
    if (n) dialog.setCurrentColor(DrawToQColor(list->colours[0]));
    // Cancelling returns before anything is written, so here, unlike in OnColorButton, the edited
    // custom colours do not reach the list.
    if (dialog.exec() != QDialog::Accepted) return;
    // Accepting makes the list 16 long whatever it was, so its array must have room for 16. A list
    // of 5 takes entries 5 to 15 from whatever the chooser's remaining slots hold.
    list->count = 16;
    for (int i = 0; i < 16; ++i)
        list->colours[i] = QColorToDraw(QColorDialog::customColor(i));
}
