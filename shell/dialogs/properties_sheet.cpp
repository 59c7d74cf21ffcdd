/*
 * Builds the tabbed sheet that edits one object's properties, creating a page for each item buffer
 * present in the property set. Constructors lay out controls under numeric ids, kControlMap ties
 * items to those ids, and the base exchange moves the values; page overrides then handle captions,
 * visibility and values that no control carries directly. Many controls save their page at once,
 * so the engine can react while the sheet is open. Choosing a relative or picking in the sketch
 * keeps the first page, removes the others, switches the set to the new object and builds again.
 * The set outlives the sheet and carries the page to reopen in firstPage.
 */
#include "shell/dialogs/properties_sheet.h"

#include "engine/core/document.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/objects/caption.h"
#include "engine/objects/transform_request.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Longest window title in characters, counted before subscripts are converted.
constexpr int kTitleLimit = 45;
constexpr int kMenuTextLimit = 40;

// Each row is page kind, item index, control id: {0, 2, 1066} ties item 2 of kind 0 to the Hidden
// box. For radio buttons only the first id is listed, so {3, 1, 1266} stands for 1266 to 1268. An
// item without a row has no control of its own, and its page reads or writes it in code.
constexpr PageControlRow kControlMap[] = {
    {0, 2, 1066},  {0, 4, 1015},  {0, 5, 1016},  {0, 6, 1159},  {0, 7, 1071},  {1, 0, 1064},
    {1, 1, 1065},  {1, 2, 1067},  {1, 3, 1100},  {2, 0, 1075},  {2, 1, 1073},  {2, 2, 1125},
    {2, 3, 1126},  {2, 4, 1127},  {3, 0, 1078},  {3, 1, 1266},  {3, 2, 1252},  {4, 5, 1330},
    {4, 6, 1322},  {4, 7, 1323},  {4, 8, 1133},  {4, 9, 1310},  {4, 10, 1313}, {4, 11, 1315},
    {4, 12, 1317}, {4, 13, 1319}, {5, 0, 1266},  {5, 1, 1129},  {5, 2, 1159},  {6, 0, 1130},
    {6, 1, 1266},  {7, 0, 1145},  {8, 0, 1203},  {8, 1, 1213},  {8, 2, 1214},  {8, 3, 1153},
    {9, 0, 1305},  {9, 1, 1160},  {9, 2, 1159},  {9, 3, 1161},  {9, 4, 1266},  {9, 5, 1252},
    {9, 6, 1253},  {10, 0, 1281}, {10, 1, 1266}, {10, 2, 1294}, {11, 0, 1253}, {11, 1, 1254},
    {11, 2, 1307}, {11, 3, 1257}, {11, 4, 1258}, {11, 5, 1266}, {12, 0, 1159},
};

// Qt takes a single & in menu and button text as a mnemonic mark; doubled, it shows as itself.
QString DoubleAmpersands(QString text) { return text.replace('&', "&&"); }

// limit may be at most 255, since limit + 1 is passed as the length for a 256-byte buffer.
QString NameWithLabel(ObjectRecord* o, int limit) {
    char text[256];
    ObjNameWithLabelRead(o, 0, text, limit + 1, true);
    return KrvToQString(text);
}

CPropDlg* SheetOf(const KRVPropPage* page) { return qobject_cast<CPropDlg*>(page->Sheet()); }

} // namespace

QString DialogListText(int list, int item) {
    char text[256];
    PortLoadListString(list, item, text);
    return KrvToQString(text);
}

int PropertyItemControlMap(int pageKind, int itemIndex) {
    return PageControlLookup(kControlMap, pageKind, itemIndex);
}

// Tries three titles, longest first: the template with name and label, the template with the label
// alone, then the bare label. If the first has 60 characters and the second 40, the second is
// used; if the second has 50, the bare label is returned, whatever its length.
QString PropsSheetTitle(ObjectRecord* object) {
    const QString templ = DialogListText(3, 18);
    auto expand = [&](const QString& a) {
        char out[512];
        // Both strings need to be named locals: args keeps a pointer into arg while the message is
        // formatted.
        const std::string t = KrvFromQString(templ), arg = KrvFromQString(a);
        TextMessageArg args[1];
        args[0].text = arg.c_str();
        TextFormatMessage(t.c_str(), out, args, 1, sizeof out);
        return KrvToQString(out);
    };
    QString title = expand(NameWithLabel(object, 250));
    if (title.size() <= kTitleLimit) return LabelSubscriptsShown(title);
    char label[256];
    LabelReadText(object, label, sizeof label);
    const QString plain = KrvToQString(label);
    title = expand(plain);
    return LabelSubscriptsShown(title.size() <= kTitleLimit ? title : plain);
}

// ---- the form page ----------------------------------------------------------------------------

KrvFormPage::KrvFormPage(PropertyItem* items, void* object, PropControlMap map, int pageKind,
                         int count, QWidget* parent)
    : KRVPropPage(items, object, map, pageKind, count, parent) {
    // outer_ is the page's own layout and box_ the one new rows go to, which is outer_ except
    // between Group and EndGroup.
    outer_ = new QVBoxLayout(this);
    box_ = outer_;
}

void KrvFormPage::Row() {
    row_ = new QHBoxLayout;
    box_->addLayout(row_);
}
void KrvFormPage::Stretch() {
    if (row_) row_->addStretch();
}
// Groups go into outer_, so they never nest. Clearing row_ makes the next Add open a row inside
// the group rather than continue the one before it.
QGroupBox* KrvFormPage::Group(int id, const QString& title) {
    auto* g = new QGroupBox(title, this);
    outer_->addWidget(g);
    box_ = new QVBoxLayout(g);
    row_ = nullptr;
    if (id) AddControl(id, g);
    return g;
}
// Forgetting the row matters here too: without it the next control would still land inside the
// closed group.
void KrvFormPage::EndGroup() {
    box_ = outer_;
    row_ = nullptr;
}
// Opens a row if none is open. An id of 0 places the widget without registering it, which suits
// labels no exchange needs.
void KrvFormPage::Add(int id, QWidget* w) {
    if (!row_) Row();
    row_->addWidget(w);
    if (id) AddControl(id, w);
}
QCheckBox* KrvFormPage::Check(int id, const QString& text) {
    auto* w = new QCheckBox(text, this);
    Add(id, w);
    return w;
}
QRadioButton* KrvFormPage::Radio(int id, const QString& text, bool newGroup) {
    // Buttons join the latest group, even across rows, until newGroup starts another. Separate
    // groups let the Presentation page keep 1305 and 1306 independent of 1266 to 1268, though all
    // are made by one page.
    if (newGroup || !radios_) radios_ = new QButtonGroup(this);
    auto* w = new QRadioButton(text, this);
    radios_->addButton(w);
    Add(id, w);
    return w;
}
QLineEdit* KrvFormPage::Edit(int id) {
    auto* w = new QLineEdit(this);
    Add(id, w);
    return w;
}
SmartEdit* KrvFormPage::Smart(int id, const char* allowed) {
    auto* w = new SmartEdit(this, allowed);
    Add(id, w);
    return w;
}
QComboBox* KrvFormPage::Combo(int id) {
    auto* w = new QComboBox(this);
    Add(id, w);
    return w;
}
QLabel* KrvFormPage::Text(int id, const QString& text) {
    auto* w = new QLabel(text, this);
    Add(id, w);
    return w;
}
QPushButton* KrvFormPage::Button(int id, const QString& text) {
    auto* w = new QPushButton(text, this);
    Add(id, w);
    return w;
}
CPopupMenuButton* KrvFormPage::Popup(int id, const QString& text) {
    auto* w = new CPopupMenuButton(id, text, this);
    Add(id, w);
    return w;
}

// The exchange already calls the change callback when it saves. With apply, a successful save is
// followed by the sheet's Apply, which calls it again without looking at its result. A refused
// save returns false and skips that step.
bool KrvFormPage::SavePage(bool apply) {
    ExchangeContext save;
    save.saving = true;
    const bool ok = DoDataExchange(&save);
    if (ok && apply && Sheet()) Sheet()->Apply(true);
    return ok;
}

void KrvFormPage::LoadPage() {
    ExchangeContext load;
    DoDataExchange(&load);
}

// ---- the sheet --------------------------------------------------------------------------------

CPropDlg::CPropDlg(PropertySet* set, bool pick, bool hasCallback, PortApplyCallback callback)
    : CKRVPropSheet("", pick, set, hasCallback, callback, nullptr, -1), set_(set) {
    // Pages are built here, before the sheet is shown; the -1 given to the base as first page
    // keeps the tab chosen by BuildPagesFor.
    SetPickCallback(PropsPickSwitch);
    BuildPagesFor(set->firstPage);
}

CPropDlg::~CPropDlg() {
    // The page that was showing; taking the pages out must not exchange another one.
    set_->firstPage = LastExchangedPageKind;
    DeletePages();
}

// Tab positions depend on which buffers the set has, so a page is found by kind and not by index.
// Null means the object has no such page.
KRVPropPage* CPropDlg::PageOfKind(int pageKind) const {
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i)->PageKind() == pageKind) return Page(i);
    return nullptr;
}

// The two calls work as a pair: the teardown stores the kind to return to, and the later build
// reads it from the set.
void CPropDlg::BuildPages(bool tearDown) {
    if (!tearDown) {
        BuildPagesFor(set_->firstPage);
        return;
    }
    // Must come before the removal, which saves the first page and so sets LastExchangedPageKind
    // to that page's kind.
    set_->firstPage = LastExchangedPageKind;
    RemovePagesExceptFirst();
}

// Goes from the last tab down so the remaining indices stay valid. The removed pages are not
// exchanged; the first page is saved afterwards, while its items still describe the current
// object.
void CPropDlg::RemovePagesExceptFirst() {
    for (int i = PageCount() - 1; i >= 1; --i)
        RemovePage(Page(i));
    if (KRVPropPage* first = Page(0)) {
        ExchangeContext save;
        save.saving = true;
        first->DoDataExchange(&save);
    }
}

void CPropDlg::BuildPagesFor(int pageKind) {
    // The engine calls below work on the current sketch, so the front sketch is made current for
    // the length of the build, if there is one.
    SketchCurrentScope scope(FrontSketch ? FrontSketch : CurrentSketch);
    PropertyItem* objectItems = set_->pages[PropsPageObject];
    if (!objectItems) return;
    auto* object = static_cast<ObjectRecord*>(objectItems[0].value.pointer);
    // After a switch the Object page still exists and is only loaded again from its refilled
    // items; on the first build it is created.
    if (KRVPropPage* first = Page(0)) {
        ExchangeContext load;
        first->DoDataExchange(&load);
    } else {
        AddPageWithHelp(new PropObjectPage(objectItems, object, PropertyItemControlMap), 7,
                        tr("Object"));
    }
    struct Entry {
        int kind;
        int help;
        const char* title;
    };
    // The order of the tabs, which is not that of their help numbers: Presentation (16) stands
    // before Scroll (14).
    const Entry order[] = {
        {PropsPageLabel, 8, "Label"},
        {PropsPagePlot, 9, "Plot"},
        {PropsPageValue, 10, "Value"},
        {PropsPageAnimation, 11, "Animate"},
        {PropsPageHideShow, 12, "Hide/Show"},
        {PropsPageMove, 13, "Move"},
        {PropsPagePresentation, 16, "Presentation"},
        {PropsPageScroll, 14, "Scroll"},
        {PropsPageLink, 15, "Link"},
        {PropsPageIteration, 17, "Iteration"},
        {PropsPageParameter, 18, "Parameter"},
        {PropsPageDataTable, 19, "Table"},
    };
    for (const Entry& e : order) {
        PropertyItem* items = set_->pages[e.kind];
        // A null buffer means the object has no such properties, and the tab is left out.
        if (!items) continue;
        KRVPropPage* page = nullptr;
        const PropControlMap map = PropertyItemControlMap;
        switch (e.kind) {
        case PropsPageLabel:
            page = new PropLabelPage(items, object, map);
            break;
        case PropsPagePlot:
            page = new PropLocusPage(items, object, map);
            break;
        case PropsPageValue:
            page = new PropMeasurePage(items, object, map);
            break;
        case PropsPageAnimation:
            page = new PropAnimationPage(items, object, map);
            break;
        case PropsPageHideShow:
            page = new PropHideShowButtonPage(items, object, map);
            break;
        case PropsPageMove:
            page = new PropMoveButtonPage(items, object, map);
            break;
        case PropsPagePresentation:
            page = new PropPresentButtonPage(items, object, map);
            break;
        case PropsPageScroll:
            page = new PropButtonPage(items, object, map);
            break;
        case PropsPageLink:
            page = new PropLinkButtonPage(items, object, map);
            break;
        case PropsPageIteration:
            page = new PropIterationPage(items, object, map);
            break;
        case PropsPageParameter:
            page = new PropParameterPage(items, object, map);
            break;
        // PropsPageDataTable is the one kind in the list without a case of its own.
        default:
            page = new PropTablePage(items, object, map);
            break;
        }
        AddPageWithHelp(page, e.help, tr(e.title));
    }
    // If the new object lacks a page of this kind, the current tab stays. Signals are blocked so
    // that choosing the tab exchanges nothing; the caller does the loading.
    if (KRVPropPage* active = PageOfKind(pageKind)) {
        const QSignalBlocker block(Tabs());
        SetActivePage(Tabs()->indexOf(active));
    }
    // Points at the item's value and not at the object, so Retitle follows when a switch stores
    // another object there.
    object_ = reinterpret_cast<ObjectRecord**>(&objectItems[0].value.pointer);
    Retitle();
}

void CPropDlg::Retitle() {
    if (object_ && *object_) setWindowTitle(PropsSheetTitle(*object_));
}

// The request must stay valid until the sheet is destroyed, because the destructor writes
// firstPage into it. The help item argument is not used. True is also returned when DoModal shows
// nothing for lack of a visible main window.
bool CPropDlg::Run(void* request, PortApplyCallback apply, int, bool pick) {
    auto* set = static_cast<PropertySet*>(request);
    bool ok = false;
    {
        CPropDlg sheet(set, pick, true, apply);
        ok = sheet.DoModal() == QDialog::Accepted;
    }
    return ok;
}

void CPropDlg::RegisterWithPort() {
    PortSetDialogRunner(DlgProperties, &CPropDlg::Run, &CPropDlg::staticMetaObject);
}

// ---- Object page ------------------------------------------------------------------------------

PropObjectPage::PropObjectPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageObject, PropsPageBufferUnits(PropsPageObject)) {
    auto* description = Text(1071, "");
    description->setWordWrap(true);
    description->setMinimumWidth(320);
    Row();
    Check(1066, tr("Hidden"));
    Row();
    Check(1159, tr("Arrow Selectable"));
    Row();
    // One handler serves both buttons; the captured id tells it whose list to open.
    for (int id : {1015, 1016}) {
        CPopupMenuButton* b = Popup(id, id == 1015 ? tr("Parents") : tr("Children"));
        // Wide enough for "No Children" and the arrow.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(tr("No Children")) + 36);
        connect(b, &CPopupMenuButton::command, this, [this, id](int) { ShowRelativesMenu(id); });
    }
    Stretch();
}

// Items 4 and 5 hold the lists of parents and children, and their enabled flags choose captions
// such as "No Parents". This happens on loading only, since a save has no captions to bring up to
// date.
bool PropObjectPage::ExchangeItems(ExchangeContext* context) {
    if (!context->saving) {
        const bool parents = It(4).flags & PropItemEnabled;
        const bool children = It(5).flags & PropItemEnabled;
        C(1015)->setProperty("text", parents ? tr("Parents") : tr("No Parents"));
        C(1016)->setProperty("text", children ? tr("Children") : tr("No Children"));
    }
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) {
        // The whole description shows, however long, with its labels' subscripts.
        auto* description = static_cast<QLabel*>(C(1071));
        description->setText(LabelSubscriptsShown(description->text()));
        // A wrapped label does not claim its full height by itself, so the height is worked out
        // for the minimum width of 320 and the window resized to fit.
        description->setMinimumHeight(description->heightForWidth(description->minimumWidth()));
        if (QWidget* sheet = window()) sheet->adjustSize();
    }
    return ok;
}

// The order matters. The other pages go and the first is saved while the items still describe the
// old object; then item 1 hands over the relative, PropsSwitchObject changes the set, and the
// pages are built from it.
void PropObjectPage::SwitchToRelative(ObjectRecord* relative) {
    CPropDlg* sheet = SheetOf(this);
    if (!sheet || !relative) return;
    SketchCurrentScope scope(FrontSketch ? FrontSketch : CurrentSketch);
    sheet->RemovePagesExceptFirst();
    It(1).value.pointer = relative;
    PropsSwitchObject(sheet->Set());
    sheet->BuildPagesFor(PropsPageObject);
    C(1015)->update();
    C(1016)->update();
}

void PropObjectPage::ShowRelativesMenu(int buttonId) {
    SketchCurrentScope scope(FrontSketch ? FrontSketch : CurrentSketch);
    // The item holds the list handle as an integer; 0 gives a menu with only its caption.
    const PtrList list = static_cast<PtrList>(It(buttonId == 1015 ? 4 : 5).value.integer);
    auto* button = static_cast<QPushButton*>(C(buttonId));
    QMenu menu(this);
    QAction* caption = menu.addAction(button->text().left(kMenuTextLimit));
    caption->setEnabled(false);
    menu.addSeparator();
    int count = 0;
    void** objects = list ? PtrListItemsCount(list, &count) : nullptr;
    // The pointers are copied first, so the hover handler and the final choice index this vector
    // and do not go back to the engine's list.
    std::vector<ObjectRecord*> relatives;
    for (int i = 0; i < count; ++i)
        relatives.push_back(static_cast<ObjectRecord*>(objects[i]));
    for (size_t i = 0; i < relatives.size(); ++i) {
        QAction* a = menu.addAction(
            DoubleAmpersands(LabelSubscriptsShown(NameWithLabel(relatives[i], kMenuTextLimit))));
        // The offset is taken off again below: 4098 is relatives[2]. The caption carries no data
        // and therefore gives -1, which highlights nothing.
        a->setData(int(4096 + i));
    }
    // In a tool sketch the objects are listed and can be chosen, but hovering highlights none of
    // them.
    const bool tool = PropsInToolSketch();
    connect(&menu, &QMenu::hovered, this, [&](QAction* a) {
        if (tool) return;
        const int i = a->data().isValid() ? a->data().toInt() - 4096 : -1;
        ObjHighlightTarget(i >= 0 && i < int(relatives.size()) ? relatives[i] : nullptr);
        PortFlushSketchUpdate(true);
    });
    // menu.exec blocks until the menu closes, so the flag is true exactly while the list is open.
    ComboListOpen = true;
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    ComboListOpen = false;
    // Removes the last hover highlight whether or not something was chosen, and before the sheet
    // moves to another object.
    if (!tool) ObjHighlightTarget(nullptr);
    if (!chosen || !chosen->data().isValid()) return;
    const int i = chosen->data().toInt() - 4096;
    if (i >= 0 && i < int(relatives.size())) SwitchToRelative(relatives[i]);
}

// ---- Label page -------------------------------------------------------------------------------

PropLabelPage::PropLabelPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageLabel, PropsPageBufferUnits(PropsPageLabel)) {
    Text(0, tr("Label:"));
    QLineEdit* text = Edit(1064);
    text->setMinimumWidth(200);
    Row();
    Check(1065, tr("Show Label"));
    Stretch();
    QPushButton* style = Button(1067, tr("Style..."));
    Row();
    Check(1100, "");
    Stretch();
    // textEdited comes from typing only, not from setText, so a reload after the save cannot start
    // another one. Each keystroke is saved and applied.
    connect(text, &QLineEdit::textEdited, this, [this] { SavePage(true); });
    connect(style, &QPushButton::clicked, this, &PropLabelPage::OnStyle);
}

bool PropLabelPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) {
        // Item 4 has no control; its value picks the caption of the check box from string list 17.
        if (auto* box = qobject_cast<QCheckBox*>(C(1100)))
            box->setText(DialogListText(17, It(4).value.integer));
    }
    return ok;
}

// The dialog works on a copy of the 11 values, written back only if it returns true, so cancelling
// leaves the style untouched. The item's pointer must lead to at least 11 int16_t values.
void PropLabelPage::OnStyle() {
    auto* style = static_cast<int16_t*>(It(2).value.pointer);
    if (!style) return;
    int16_t copy[11];
    std::memcpy(copy, style, sizeof copy);
    if (TextStyleDialogRun(copy)) std::memcpy(style, copy, sizeof copy);
}

// ---- Plot page --------------------------------------------------------------------------------

PropLocusPage::PropLocusPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPagePlot, PropsPageBufferUnits(PropsPagePlot)),
      function_(items[2].flags & PropItemEnabled) {
    Text(0, tr("Number of Samples:"));
    Smart(1075, "01234567890+-*");
    Group(1144, tr("Display As"));
    Radio(1073, tr("Continuous"), true);
    Radio(1074, tr("Discrete"));
    EndGroup();
    // Controls 1126, 1127, 1136, 1137, 1284 and 1285 exist only when item 2 was enabled at
    // construction, so later code has to test function_ or allow for a null control.
    if (function_) {
        char caption[256];
        PropsMotionCaption(caption, Obj());
        Group(1284, KrvToQString(caption));
        Smart(1126);
        Text(1136, "");
        // "<= x <=" with the variable of the plot's function, as formatted text.
        PropertyItem request{};
        request.value.pointer = ObjParent(Obj(), 0);
        auto* bounds = new CMfsStatic(this);
        bounds->setMinimumSize(72, 24);
        if (!bounds->SetText(TransformMarkText(8, &request))) bounds->SetText(nullptr);
        Add(1285, bounds);
        Smart(1127);
        Text(1137, "");
        EndGroup();
    }
    Row();
    Stretch();
}

bool PropLocusPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (context->saving) return ok;
    // In a tool sketch the numeric fields are left blank after the load. The cast also covers the
    // bound fields when they were never created.
    if (PropsInToolSketch()) {
        for (int id : {1075, 1126, 1127})
            if (auto* e = qobject_cast<QLineEdit*>(C(id))) e->clear();
    }
    // Display As is hidden when its item is not visible, but stays for a plot that has the bounds
    // group.
    if (!(It(1).flags & PropItemVisible) && C(1144) && !function_) C(1144)->hide();
    if (function_) {
        // Both bounds show an angle unit only for form 2: the degree sign when angleUnit is
        // nonzero, string 12 of list 7 otherwise. In other cases the empty string clears both
        // labels.
        PropsPlotFields f{};
        QString unit;
        if (LocusPlotGet(Obj(), &f) && f.form == 2 && FrontSketch)
            unit =
                FrontSketch->angleUnit != 0 ? QString::fromUtf8("\u00b0") : DialogListText(7, 12);
        static_cast<QLabel*>(C(1136))->setText(unit);
        static_cast<QLabel*>(C(1137))->setText(unit);
    }
    return ok;
}

// ---- Value page -------------------------------------------------------------------------------

PropMeasurePage::PropMeasurePage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageValue, PropsPageBufferUnits(PropsPageValue)) {
    Text(0, tr("Precision:"));
    Combo(1078);
    Stretch();
    Group(0, tr("Display With"));
    Radio(1266, "", true);
    Row();
    Radio(1267, tr("No Name"));
    Row();
    Radio(1268, tr("Current Label"));
    EndGroup();
    Row();
    Text(1290, tr("Value:"));
    Smart(1252);
    Text(1289, "");
    Stretch();
    // A click is saved and applied at once, so the sketch shows the new naming while the sheet is
    // open.
    for (int id : {1266, 1267, 1268})
        connect(static_cast<QRadioButton*>(C(id)), &QRadioButton::clicked, this,
                [this] { SavePage(true); });
}

// The first button has no fixed caption: the engine supplies its text and says whether it can be
// chosen.
void PropMeasurePage::SetUpFirstButton() {
    char text[256];
    bool shown = true;
    PropsActionCaption(Obj(), text, &shown);
    C(1266)->setProperty("text", KrvToQString(text));
    C(1266)->setEnabled(shown);
}

bool PropMeasurePage::ExchangeItems(ExchangeContext* context) {
    const bool loading = !context->saving;
    if (loading) {
        SetUpFirstButton();
        auto* combo = static_cast<QComboBox*>(C(1078));
        // Filled once, before the base exchange, so that the stored precision has an entry to
        // select.
        if (!combo->count())
            combo->addItems({tr("units"), tr("tenths"), tr("hundredths"), tr("thousandths"),
                             tr("ten thousandths"), tr("hundred thousandths")});
    }
    // Three buttons for modes 0, 1 and 3; a custom name (2) checks none and survives.
    PropertyItem& mode = It(1);
    // The exchange sees consecutive values for three buttons. Stored 3 becomes 2 and checks the
    // third button; stored 2 becomes 4, which matches none. Clicking the third button writes 2,
    // turned back into 3 below, while an untouched 4 returns to 2. This must run even when the
    // exchange fails, or the item would keep a shifted value and maximum.
    mode.maximum = 2;
    if (mode.value.integer == 3)
        mode.value.integer = 2;
    else if (mode.value.integer == 2)
        mode.value.integer = 4;
    const bool ok = KrvFormPage::ExchangeItems(context);
    mode.maximum = 3;
    if (mode.value.integer == 2)
        mode.value.integer = 3;
    else if (mode.value.integer == 4)
        mode.value.integer = 2;
    // Repeated because the exchange may have changed the naming mode or the button's state.
    SetUpFirstButton();
    if (loading) {
        QString unit;
        // Item 3 selects the kind of unit: 1 takes the angle unit's text, 2 the distance unit's,
        // where distanceUnit 1 reads string 4 of list 7. Other values leave the label empty.
        const int cls = It(3).value.integer;
        if (FrontSketch && cls == 1) unit = DialogListText(7, FrontSketch->angleUnit ? 7 : 6);
        if (FrontSketch && cls == 2) unit = DialogListText(7, 3 + FrontSketch->distanceUnit);
        static_cast<QLabel*>(C(1289))->setText(unit);
        // The whole value row appears or disappears with item 2.
        const bool param = It(2).flags & PropItemVisible;
        for (int id : {1290, 1252, 1289})
            C(id)->setVisible(param);
    }
    return ok;
}

// ---- button pages -----------------------------------------------------------------------------

PropHideShowButtonPage::PropHideShowButtonPage(PropertyItem* items, void* object,
                                               PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageHideShow, PropsPageBufferUnits(PropsPageHideShow)) {
    Radio(1266, tr("Always Show Objects"), true);
    Row();
    Radio(1267, tr("Always Hide Objects"));
    Row();
    Radio(1268, tr("Toggle Show/Hide"));
    Row();
    Check(1129, tr("Select &Objects After Showing"));
    Row();
    Check(1159, tr("Fade Objects In or Out"));
    for (int id : {1266, 1267, 1268})
        connect(static_cast<QRadioButton*>(C(id)), &QRadioButton::clicked, this,
                &PropHideShowButtonPage::Update);
}

// Selecting after showing makes sense only if the button can show objects, so the box is enabled
// for the first and third choices and disabled for Always Hide.
void PropHideShowButtonPage::Update() {
    auto checked = [this](int id) { return static_cast<QRadioButton*>(C(id))->isChecked(); };
    C(1129)->setEnabled(checked(1266) || checked(1268));
}

bool PropHideShowButtonPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) Update();
    return ok;
}

PropMoveButtonPage::PropMoveButtonPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageMove, PropsPageBufferUnits(PropsPageMove)) {
    Text(0, tr("Speed:"));
    QComboBox* speed = Combo(1130);
    // The indices 0 to 3 correspond to strings 4 to 7 of list 17.
    for (int i = 4; i <= 7; ++i)
        speed->addItem(DialogListText(17, i));
    Stretch();
    Row();
    Radio(1266, tr("Follow Moving Destination"), true);
    Row();
    Radio(1267, tr("Move Toward Initial Destination"));
    // Connected last on purpose: adding the first entry to an empty combo box emits
    // currentIndexChanged, and Update would then reach for radio buttons not yet created.
    connect(speed, &QComboBox::currentIndexChanged, this, &PropMoveButtonPage::Update);
}

// The fourth speed moves at once, leaving no path to follow, so the choice of destination is
// disabled.
void PropMoveButtonPage::Update() {
    const bool instant = static_cast<QComboBox*>(C(1130))->currentIndex() == 3;
    C(1266)->setEnabled(!instant);
    C(1267)->setEnabled(!instant);
}

bool PropMoveButtonPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) Update();
    return ok;
}

PropButtonPage::PropButtonPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageScroll, PropsPageBufferUnits(PropsPageScroll)) {
    Radio(1145, tr("Top Left of Window"), true);
    Row();
    Radio(1146, tr("Center of Window"));
}

PropLinkButtonPage::PropLinkButtonPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageLink, PropsPageBufferUnits(PropsPageLink)) {
    Radio(1203, tr("Page"), true);
    Popup(1213, tr("(Missing)"));
    Text(1364, tr("Button:"));
    Popup(1214, tr("(None)"));
    Row();
    Text(1212, tr("This document has only one page."));
    Row();
    Radio(1204, tr("URL"));
    QLineEdit* url = Edit(1153);
    connect(static_cast<CPopupMenuButton*>(C(1213)), &CPopupMenuButton::command, this,
            &PropLinkButtonPage::OnPageMenu);
    connect(static_cast<CPopupMenuButton*>(C(1214)), &CPopupMenuButton::command, this,
            &PropLinkButtonPage::OnButtonMenu);
    connect(static_cast<QRadioButton*>(C(1203)), &QRadioButton::clicked, this,
            [this] { EnableChoice(false); });
    connect(static_cast<QRadioButton*>(C(1204)), &QRadioButton::clicked, this,
            [this] { EnableChoice(true); });
    // Typing a URL also selects the URL choice. setChecked does not emit clicked, so EnableChoice
    // is called here; the page is saved only when the choice actually changed, not at each
    // keystroke.
    connect(url, &QLineEdit::textEdited, this, [this] {
        auto* urlButton = static_cast<QRadioButton*>(C(1204));
        const bool was = urlButton->isChecked();
        urlButton->setChecked(true);
        EnableChoice(true);
        if (!was) SavePage();
    });
    // Page links need a second page to lead to. With one page or no document, the menus give way
    // to the explanation and the Page choice is disabled.
    const bool several = CurrentDoc && DocPageCount(CurrentDoc) > 1;
    C(1212)->setVisible(!several);
    for (int id : {1213, 1214, 1364})
        C(id)->setVisible(several);
    if (!several) C(1203)->setEnabled(false);
}

void PropLinkButtonPage::EnableChoice(bool url) {
    const bool several = CurrentDoc && DocPageCount(CurrentDoc) > 1;
    C(1153)->setEnabled(url);
    C(1213)->setEnabled(!url && several);
    C(1214)->setEnabled(!url && several);
    // Repeated here because an exchange can change the state set by the constructor.
    if (!several) C(1203)->setEnabled(false);
}

// Pages count from 1 and 0 means none. Page 3 is read at index 2 and, if it has no name, is shown
// as "Page 3". The number is kept even when no such page is found.
void PropLinkButtonPage::SetPageChoice(int page) {
    page_ = page;
    QString text = tr("(Missing)");
    if (SketchRecord* s = page > 0 && CurrentDoc ? DocPageAt(CurrentDoc, page - 1) : nullptr)
        text = s->name && *s->name ? KrvToQString(s->name) : tr("Page %1").arg(page);
    C(1213)->setProperty("text", DoubleAmpersands(text));
}

// The ordinal counts the eligible buttons of the chosen page from 1, in object order. It relies on
// page_, so the page has to be set first.
void PropLinkButtonPage::SetButtonChoice(int ordinal) {
    button_ = ordinal;
    QString text = tr("(None)");
    SketchRecord* s = page_ > 0 && CurrentDoc ? DocPageAt(CurrentDoc, page_ - 1) : nullptr;
    int n = 0;
    for (ObjectRecord* o = s && ordinal > 0 ? s->firstObject : nullptr; o; o = o->next) {
        PropsButtonFields f{};
        if (o->kind != 10 || !ButtonPropsGet(o, &f)) continue;
        // OnButtonMenu has the same tests. They must agree, or an ordinal chosen there would name
        // a different button here.
        if (f.action == 5 || f.action == 6) continue;
        if (++n == ordinal) {
            int len = 0;
            const char* label = LabelText(o, &len);
            text = KrvToQString(label ? label : "");
        }
    }
    C(1214)->setProperty("text", DoubleAmpersands(text));
}

void PropLinkButtonPage::OnPageMenu() {
    DocumentRecord* doc = CurrentDoc;
    if (!doc) return;
    QMenu menu(this);
    if (page_ == 0) menu.addAction(tr("(Missing)"))->setEnabled(false);
    for (int i = 0; i < DocPageCount(doc); ++i) {
        SketchRecord* s = DocPageAt(doc, i);
        // The front page is left out, but the others keep their true numbers: with the front page
        // first of three, the menu offers 2 and 3.
        if (s == FrontSketch) continue;
        QString text = s->name && *s->name ? KrvToQString(s->name) : tr("Page %1").arg(i + 1);
        menu.addAction(DoubleAmpersands(text))->setData(i + 1);
    }
    const int current = DocCurrentPageIndex(doc);
    QAction* chosen = menu.exec(QCursor::pos() - QPoint(10, 0));
    // Restores the page that was current before the menu opened, also when the menu is dismissed.
    DocSwitchPage(doc, current);
    if (!chosen || !chosen->data().isValid()) return;
    const int page = chosen->data().toInt();
    if (page != page_) {
        SetPageChoice(page);
        // An ordinal belongs to one page's buttons, so another page starts again from "(None)".
        // Choosing the same page again keeps the button.
        SetButtonChoice(0);
    }
}

void PropLinkButtonPage::OnButtonMenu() {
    SketchRecord* s = page_ > 0 && CurrentDoc ? DocPageAt(CurrentDoc, page_ - 1) : nullptr;
    QMenu menu(this);
    // 9999 marks "(None)" and is turned into ordinal 0 below; the real buttons are numbered from
    // 1.
    menu.addAction(tr("(None)"))->setData(9999);
    int n = 0;
    for (ObjectRecord* o = s ? s->firstObject : nullptr; o; o = o->next) {
        PropsButtonFields f{};
        if (o->kind != 10 || !ButtonPropsGet(o, &f)) continue;
        if (f.action == 5 || f.action == 6) continue;
        int len = 0;
        const char* label = LabelText(o, &len);
        menu.addAction(DoubleAmpersands(KrvToQString(label ? label : "")))->setData(++n);
    }
    QAction* chosen = menu.exec(QCursor::pos() - QPoint(10, 0));
    if (!chosen) return;
    const int ordinal = chosen->data().toInt() == 9999 ? 0 : chosen->data().toInt();
    if (ordinal != button_) SetButtonChoice(ordinal);
}

// The two menus keep their choices in page_ and button_, so a save copies these into items 1 and 2
// after the base exchange and before the change callback reads them. Menu choices wait there until
// the page is saved.
bool PropLinkButtonPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (context->saving) {
        It(1).value.integer = page_;
        It(2).value.integer = button_;
    } else {
        // The page is set before the button, since the button's label is looked up on page_.
        SetPageChoice(It(1).value.integer);
        SetButtonChoice(It(2).value.integer);
        EnableChoice(It(0).value.integer == 1);
    }
    return ok;
}

PropPresentButtonPage::PropPresentButtonPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPagePresentation,
                  PropsPageBufferUnits(PropsPagePresentation)) {
    Radio(1305, tr("Simultaneously"), true);
    Radio(1306, tr("Sequentially"));
    Row();
    Text(1337, tr("This button presents a single action."));
    Row();
    Check(1160, tr("Deselect All Objects"));
    Row();
    Check(1159, tr("Stop Any Motions"));
    Row();
    Check(1161, tr("Erase Any Traces"));
    Group(1335, tr("Stop After"));
    Radio(1266, tr("Last Action Stops"), true);
    Row();
    Radio(1267, tr("First Action Stops"));
    Row();
    Radio(1268, tr("Elapsed Time"));
    Smart(1252);
    Text(1336, tr("seconds"));
    EndGroup();
    Row();
    Text(1333, tr("Pause"));
    Smart(1253);
    Text(1334, tr("seconds between actions"));
    for (int id : {1305, 1306, 1266, 1267, 1268})
        connect(static_cast<QRadioButton*>(C(id)), &QRadioButton::clicked, this, [this] {
            // UpdateVisibility reads the items and not the buttons, so a click is saved first and
            // then loaded back. A refused save leaves the page as it is.
            if (SavePage()) LoadPage();
        });
}

// Item 0 is enabled when there are several actions, and its value 1 means one after another.
// Sequential shows the pause and hides Stop After; simultaneous does the reverse, and the seconds
// field appears only if item 4 is 2, the third button.
void PropPresentButtonPage::UpdateVisibility() {
    const bool several = It(0).flags & PropItemEnabled;
    C(1266)->setEnabled(several);
    const bool sequential = It(0).value.integer == 1;
    C(1335)->setVisible(!sequential);
    for (int id : {1333, 1253, 1334})
        C(id)->setVisible(sequential);
    const bool elapsed = !sequential && It(4).value.integer == 2;
    for (int id : {1252, 1336})
        C(id)->setVisible(elapsed);
    C(1337)->setVisible(!several);
}

bool PropPresentButtonPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) UpdateVisibility();
    return ok;
}

// ---- Iteration, Parameter, Table ----------------------------------------------------------------

PropIterationPage::PropIterationPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageIteration,
                  PropsPageBufferUnits(PropsPageIteration)) {
    Text(0, tr("Number of Iterations:"));
    QLineEdit* depth = Edit(1281);
    Row();
    Radio(1266, tr("Full Orbit"), true);
    Radio(1267, tr("Final Iteration Only"));
    Row();
    Radio(1294, tr("Same Locations"), true);
    Radio(1295, tr("Random Locations"));
    Button(1297, tr("Randomize Now"));
    // The depth is applied while it is typed, so the sketch follows each edit.
    connect(depth, &QLineEdit::textEdited, this, [this] { SavePage(true); });
    for (int id : {1266, 1267})
        connect(static_cast<QRadioButton*>(C(id)), &QRadioButton::clicked, this,
                [this] { SavePage(true); });
    // Writes the choice into item 2 itself and sets the state of Randomize Now before saving, so
    // the button follows even if the engine asks for no reload.
    connect(static_cast<QRadioButton*>(C(1294)), &QRadioButton::clicked, this, [this] {
        It(2).value.integer = 0;
        C(1297)->setEnabled(false);
        SavePage();
    });
    connect(static_cast<QRadioButton*>(C(1295)), &QRadioButton::clicked, this, [this] {
        It(2).value.integer = 1;
        C(1297)->setEnabled(true);
        SavePage();
    });
    connect(static_cast<QPushButton*>(C(1297)), &QPushButton::clicked, this, [this] {
        // A request rather than a setting: item 3 has no control, and the 1 reaches the engine
        // through the save's change callback.
        It(3).value.integer = 1;
        SavePage();
    });
}

bool PropIterationPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) {
        C(1281)->setEnabled(It(0).flags & PropItemEnabled);
        // The location choices appear only if both the setting and the randomize request are
        // offered. Randomize Now is then enabled only while random locations are chosen.
        const bool random = (It(2).flags & PropItemVisible) && (It(3).flags & PropItemVisible);
        for (int id : {1294, 1295, 1297})
            C(id)->setVisible(random);
        C(1297)->setEnabled(It(2).value.integer == 1);
    }
    return ok;
}

PropParameterPage::PropParameterPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageParameter,
                  PropsPageBufferUnits(PropsPageParameter)) {
    Text(0, tr("Domain:"));
    Smart(1253);
    Text(0, tr("to"));
    Smart(1254);
    Row();
    Radio(1266, tr("Continuously"), true);
    Radio(1267, tr("Discretely"));
    Row();
    Text(0, tr("By"));
    Smart(1307);
    Text(1308, tr("units per"));
    Smart(1257);
    Text(0, tr("sec"));
    Row();
    Text(0, tr("Keyboard (+/-) Adjustments:"));
    Smart(1258);
    // These two handlers change only the wording beside the step; the choice itself is saved with
    // the page. Loading sets the same wording from item 5.
    connect(static_cast<QRadioButton*>(C(1266)), &QRadioButton::clicked, this,
            [this] { static_cast<QLabel*>(C(1308))->setText(tr("units per")); });
    connect(static_cast<QRadioButton*>(C(1267)), &QRadioButton::clicked, this,
            [this] { static_cast<QLabel*>(C(1308))->setText(tr("units each")); });
}

bool PropParameterPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving)
        static_cast<QLabel*>(C(1308))->setText(It(5).value.integer == 1 ? tr("units each")
                                                                        : tr("units per"));
    return ok;
}

PropTablePage::PropTablePage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageDataTable,
                  PropsPageBufferUnits(PropsPageDataTable)) {
    Check(1159, tr("Track Changing Values In Last Row"));
}

// ---- Animate page ---------------------------------------------------------------------------

namespace {
// Ties a control to the bits of item 3 that call for it: one common bit is enough to show it,
// unless radioRule holds it back.
struct FieldControl {
    int id;
    uint32_t bits;
    int radioRule; // 1: also needs item 9 shown and not 1; 2: shown and not 0
};
// With 0x00400000 set, both 1314 and 1327 match. Radio value 0 then leaves "units per" and value 1
// "units each", so the two labels never show together.
constexpr FieldControl AnimateFieldControls[] = {
    {1330, 0x0C020000, 0}, {1329, 0x0C020000, 0}, {1133, 0x00040000, 0}, {1324, 0x10000000, 0},
    {1312, 0x00C00000, 0}, {1314, 0x01C00000, 1}, {1327, 0x01C00000, 2}, {1326, 0x01000000, 0},
    {1325, 0x01C00000, 0}, {1316, 0x10000000, 0}, {1318, 0x10000000, 0}, {1320, 0x00010000, 0},
    {1321, 0x00010000, 0}, {1309, 0x21000000, 0}, {1328, 0x02000000, 0}, {1331, 0x40000000, 0},
    {1332, 0x80000000, 0},
};
} // namespace

PropAnimationPage::PropAnimationPage(PropertyItem* items, void* object, PropControlMap map)
    : KrvFormPage(items, object, map, PropsPageAnimation,
                  PropsPageBufferUnits(PropsPageAnimation)) {
    auto* list = new QListWidget(this);
    list->setMinimumHeight(80);
    Add(1293, list);
    Row();
    // A label shows its mnemonic (not the "&") once it names the control it leads to.
    Text(1329, tr("&Direction:"))->setBuddy(Popup(1330, ""));
    Group(1320, tr("Speed"));
    Text(1321, tr("&Speed:"))->setBuddy(Popup(1322, ""));
    Smart(1323);
    EndGroup();
    Row();
    Check(1133, tr("Once Only"));
    Row();
    Text(1324, tr("Change Value"));
    Radio(1310, tr("Continuously"), true);
    Radio(1311, tr("Discretely"));
    Row();
    Text(1309, tr("Randomly Within Domain"));
    Row();
    Text(1312, tr("By:"));
    Smart(1313);
    Text(1314, tr("units per"));
    Text(1327, tr("units each"));
    Text(1326, tr("To New Value Once Every"));
    Smart(1315);
    Text(1325, tr("sec"));
    Row();
    Text(1316, tr("Domain:"));
    Smart(1317);
    Text(1318, tr("to"));
    Smart(1319);
    Row();
    Text(1328, tr("This independent point animates freely in the plane."));
    Row();
    Text(1331, tr("This unit point animates along its axis."));
    Row();
    Text(1332, tr("This dependent point animates its parents."));
    auto* speed = static_cast<CPopupMenuButton*>(C(1322));
    speed->SetItems({DialogListText(17, 0), DialogListText(17, 1), DialogListText(17, 2),
                     DialogListText(17, 3)},
                    1000);
    // Commands are numbered from 1000, so 1002 means speed 2. The choice goes into item 6 before
    // ApplyFields. The fourth entry also moves the focus to the speed field and selects its text,
    // ready for a number.
    connect(speed, &CPopupMenuButton::command, this, [this](int id) {
        const int i = id - 1000;
        if (i < 0 || i > 3) return;
        It(6).value.integer = i;
        ApplyFields();
        if (i == 3) {
            auto* field = static_cast<QLineEdit*>(C(1323));
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
    connect(static_cast<CPopupMenuButton*>(C(1330)), &CPopupMenuButton::command, this,
            [this](int id) {
                // Four directions numbered from 1010; any other command is ignored.
                if (id < 1010 || id > 1013) return;
                It(5).value.integer = id - 1010;
                ApplyFields();
            });
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Ignores the row changes made by refilling the list, as well as the row of -1 that
        // reports no selection. Item 4 counts targets from 1, so row 0 is stored as 1.
        if (updating_ || row < 0) return;
        It(4).value.integer = row + 1;
        ApplyFields();
    });
    connect(static_cast<QCheckBox*>(C(1133)), &QCheckBox::clicked, this, [this] { ApplyFields(); });
    for (int id : {1310, 1311})
        connect(static_cast<QRadioButton*>(C(id)), &QRadioButton::clicked, this,
                [this] { ApplyFields(); });
    for (int id : {1313, 1315, 1317, 1319, 1323})
        connect(static_cast<SmartEdit*>(C(id)), &SmartEdit::valueChanged, this,
                [this] { ApplyFields(); });
}

// The highlight lives in the sketch and would otherwise outlast the page.
PropAnimationPage::~PropAnimationPage() { ObjHighlightTarget(nullptr); }

// Rebuilds the list from item 4, whose maximum is the number of targets and whose value is the one
// shown. updating_ has to cover both the clearing and the selection, or they would store a new
// target and start another save.
void PropAnimationPage::FillTargetList() {
    auto* list = static_cast<QListWidget*>(C(1293));
    updating_ = true;
    list->clear();
    const int targets = It(4).maximum;
    for (int t = 1; t <= targets; ++t) {
        char text[101] = "";
        MotionSpecDescribe(Items(), t, text, 101);
        list->addItem(KrvToQString(text));
    }
    const int shown = It(4).value.integer - 1;
    list->setCurrentRow(shown);
    updating_ = false;
    ObjectRecord* target = nullptr;
    // Target n is the object's parent at index n - 1. An index outside the list leaves target
    // null, which clears the highlight.
    if (shown >= 0 && shown < targets && Obj()) target = ObjParent(Obj(), shown);
    ObjHighlightTarget(target);
}

void PropAnimationPage::UpdateControls() {
    FillTargetList();
    auto* speed = static_cast<CPopupMenuButton*>(C(1322));
    // The mask keeps the index within the four speed strings.
    if (It(6).flags) speed->setText(DialogListText(17, It(6).value.integer & 3));
    const uint32_t word = static_cast<uint32_t>(It(3).value.integer);
    if (It(5).flags) {
        // The bits choose one of three blocks of four direction names: with 0x04000000 and not
        // 0x00020000, strings 12 to 15 are used. Blank strings are dropped, so a menu can have
        // fewer than four entries, and a value past its end shows no text.
        const int first = (word & 0x00020000) ? 8 : (word & 0x04000000) ? 12 : 16;
        QStringList items;
        for (int i = 0; i < 4; ++i)
            if (!DialogListText(17, first + i).isEmpty()) items << DialogListText(17, first + i);
        auto* direction = static_cast<CPopupMenuButton*>(C(1330));
        direction->SetItems(items, 1010);
        const int v = It(5).value.integer;
        direction->setText(v >= 0 && v < items.size() ? items[v] : QString());
    }
    const bool radioShown = It(9).flags & PropItemVisible;
    for (const FieldControl& f : AnimateFieldControls) {
        bool shown = word & f.bits;
        // The radio value counts only while item 9 is visible; when it is hidden, controls with a
        // rule are hidden too.
        if (f.radioRule == 1) shown = shown && radioShown && It(9).value.integer != 1;
        if (f.radioRule == 2) shown = shown && radioShown && It(9).value.integer != 0;
        if (QWidget* w = C(f.id)) w->setVisible(shown);
    }
}

// The common path after any edit on this page. A refused save stops here; if MotionSpecSync
// returns true, all values are loaded again, otherwise refreshing the list, captions and
// visibility is enough.
void PropAnimationPage::ApplyFields() {
    if (!SavePage()) return;
    if (MotionSpecSync(Items()))
        LoadPage();
    else
        UpdateControls();
}

bool PropAnimationPage::ExchangeItems(ExchangeContext* context) {
    const bool ok = KrvFormPage::ExchangeItems(context);
    if (!context->saving) UpdateControls();
    return ok;
}

// Enlarges the sheet by just what its size hints lack and never makes it smaller: at 400 by 300
// with 420 by 280 wanted, it grows by 20 and 0. The difference is kept for Shrink to take off.
void PropAnimationPage::Grow() {
    CKRVPropSheet* sheet = Sheet();
    if (!sheet) return;
    const QSize want = sheet->sizeHint().expandedTo(sheet->minimumSizeHint());
    const int dx = std::max(0, want.width() - sheet->width());
    const int dy = std::max(0, want.height() - sheet->height());
    if (!dx && !dy) return;
    grown_ = QSize(dx, dy);
    sheet->resize(sheet->size() + grown_);
}

void PropAnimationPage::Shrink() {
    CKRVPropSheet* sheet = Sheet();
    // Leaving the page ends the target highlight even if the sheet never grew.
    ObjHighlightTarget(nullptr);
    // Back to the size it had, whichever way it grew.
    if (!sheet || grown_.isNull()) return;
    sheet->resize(sheet->size() - grown_);
    grown_ = QSize();
}

// Switching tabs shows and hides the page, so the extra size lasts only while this page is in
// view.
void PropAnimationPage::showEvent(QShowEvent* event) {
    KrvFormPage::showEvent(event);
    Grow();
}

void PropAnimationPage::hideEvent(QHideEvent* event) {
    Shrink();
    KrvFormPage::hideEvent(event);
}
