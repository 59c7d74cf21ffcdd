/*
 * Runs the Translate, Rotate and Dilate dialogs, which all edit an array of property items owned
 * by the caller. The shared base builds the controls, moves numbers between fields and items, and
 * makes the dialog's own sketch current around loading and saving. LoadFromRequest sets the
 * controls from the items, and Save writes them back and records in the Live item whether the
 * input was valid. A radio click applies the choice and then reloads, so the controls on view
 * follow what was chosen. TransformDialogsRegister connects the three dialogs to the engine.
 */
#include "shell/dialogs/transform_dialogs.h"

#include "engine/core/marks.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/transform.h"
#include "engine/objects/transform_request.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

namespace {
// Items of string list 7 that name the units next to the fields.
constexpr int kUnitList = 7;
constexpr int kDistanceLabels = 9; // " pixels", " cm", " in."
constexpr int kAngleSuffixes = 12; // " radians", "°", "°"
constexpr int kAngleNames = 6;     // "radians", "degrees", "directed degrees"
constexpr const char* kCentreNeeded = "You must mark a center before clicking OK.";

// Translate
enum : int {
    // The three form ids must stay consecutive and in the order of the mode values 0, 1 and 2,
    // because loading adds the mode to IdPolar and saving counts from it.
    IdPolar = 1016,
    IdRectangular = 1017,
    IdMarkedForm = 1018,
    IdDistanceField = 1019,
    IdDistanceMark = 1023,
    IdHead = 1028,
    IdTail = 1029,
    IdVerticalField = 1030,
    IdVerticalMark = 1031,
    IdAngleField = 1032,
    IdAngleMark = 1033,
    IdFixedDistance = 1041,
    IdMarkedDistance = 1042,
    IdFixedVertical = 1043,
    IdMarkedVertical = 1044,
    IdDistanceUnit = 1045,
    IdVerticalUnit = 1046,
    IdAngleUnit = 1047,
    IdFixedAngle = 1048,
    IdMarkedAngle = 1049,
    IdBoxVertical = 1050,
    IdBoxAt = 1051,
    IdBoxFrom = 1053,
    IdBoxTo = 1054,
    IdBoxHorizontal = 1055,
    IdBoxBy = 1056,
};
// Rotate
enum : int {
    // These numbers overlap Translate's, which works because a dialog looks ids up among its own
    // controls. The fixed id must come directly before the marked one, as CheckedOf counts from
    // it.
    IdRotateFixed = 1030,
    IdRotateMarked = 1031,
    IdRotateField = 1032,
    IdRotateUnit = 1033,
    IdRotateMark = 1034,
    IdCentre = 1035,
};
// Dilate
enum : int {
    // Fixed and marked are consecutive here too, for CheckedOf. The centre display uses Rotate's
    // IdCentre.
    IdDilateFixed = 1036,
    IdDilateMarked = 1037,
    IdNumerator = 1038,
    IdRatioMark = 1039,
    IdDenominator = 1042,
    IdFractionBar = 1283,
};

// Kinds of mark text.
enum : int {
    MarkTextHead = 1,
    MarkTextTail = 2,
    MarkTextAngle = 3,
    MarkTextRatio = 4,
    MarkTextDistance = 5,
    MarkTextVertical = 6,
    MarkTextCentre = 7,
};

int Value(const PropertyItem* r, int item) { return r[item].value.integer; }
} // namespace

// Columns are the control, the forms that use it, the states that match it, and what happens on a
// mismatch. Form bits are 1 polar, 2 rectangular and 4 marked. State bits are 1 and 2 for a fixed
// or marked distance, 4 and 8 for the angle, 0x10 and 0x20 for the vertical distance. On a
// mismatch flag 1 hides the control, flag 2 keeps it shown and enabled, and 0 shows it disabled.
const TranslateVisibility kTranslateVisibility[23] = {
    {IdFixedDistance, 3, 0x01, 2}, {IdMarkedDistance, 3, 0x02, 0}, {IdDistanceField, 3, 0x01, 1},
    {IdDistanceUnit, 3, 0x01, 1},  {IdDistanceMark, 3, 0x02, 1},   {IdBoxHorizontal, 2, 0x03, 1},
    {IdBoxBy, 1, 0x03, 1},         {IdFixedVertical, 2, 0x10, 2},  {IdMarkedVertical, 2, 0x20, 0},
    {IdVerticalField, 2, 0x10, 1}, {IdVerticalUnit, 2, 0x10, 1},   {IdVerticalMark, 2, 0x20, 1},
    {IdBoxVertical, 2, 0x30, 1},   {IdFixedAngle, 1, 0x04, 2},     {IdMarkedAngle, 1, 0x08, 0},
    {IdAngleField, 1, 0x04, 1},    {IdAngleUnit, 1, 0x04, 1},      {IdAngleMark, 1, 0x08, 1},
    {IdBoxAt, 1, 0x0c, 1},         {IdBoxFrom, 4, 0xff, 1},        {IdBoxTo, 4, 0xff, 1},
    {IdTail, 4, 0xff, 1},          {IdHead, 4, 0xff, 1},
};

// The line runs along the widget's top edge, so the rest of its height is just spacing.
void CFractionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, width() - 1, 0);
}

namespace {
template <class Dialog>
bool RunTransformDialog(int type, void* request, PortApplyCallback apply, int helpItem, bool pick) {
    // Without the sketch's request there is nothing to show or fill.
    if (!request) return false;
    // The dialog lives on the stack for the length of the run, so nothing may keep a pointer to it
    // afterwards.
    Dialog d(request, apply, pick);
    return d.RunForPort(type, helpItem);
}
} // namespace

// ---- what the three share ---------------------------------------------------------------------

CTransformDialog::CTransformDialog(void* request, PortApplyCallback apply, bool pick)
    : CKRVDialog(request, apply, pick), sketch_(CurrentSketch ? CurrentSketch : FrontSketch) {
    // A click in the sketch marks the object; the engine previews again and the dialog reloads.
    SetPickCallback([](void* r, int) { return TransformPickApply(r); });
}

bool CTransformDialog::Apply(bool save) {
    // The nested loop may run with another sketch current; the request is this one's.
    SketchCurrentScope scope(sketch_);
    return CKRVDialog::Apply(save);
}

// Loading cannot fail, so only a save can return false. Both need the scope, since units and marks
// are read from the current sketch.
bool CTransformDialog::DoDataExchange(ExchangeContext* context) {
    SketchCurrentScope scope(sketch_);
    if (context->saving) return Save(context);
    LoadFromRequest();
    return true;
}

// One key serves all three dialogs, so moving one also sets where the others open.
bool CTransformDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "CTransformDialog");
}

void CTransformDialog::OnInitDialog() {
    CKRVDialog::OnInitDialog();
    // Typing goes to the dialog as soon as it shows, with or without a window manager to say so.
    QTimer::singleShot(0, this, [this] {
        // The timer fires after control returns to the event loop, when the dialog may already be
        // hidden again.
        if (isVisible()) activateWindow();
    });
    // Focuses the first usable field. IdAngleField has the same number as IdRotateField, so this
    // one list serves all three dialogs: Translate finds its distance or angle, Rotate its angle
    // and Dilate its numerator.
    for (int id : {int(IdDistanceField), int(IdAngleField), int(IdNumerator)})
        if (SmartEdit* f = Field(id); f && Visible(id) && f->isEnabled()) {
            f->setFocus(Qt::OtherFocusReason);
            // With the text selected, the first digit typed replaces the old value.
            f->selectAll();
            return;
        }
}

void CTransformDialog::OnSketchPick(int pickOut) {
    CKRVDialog::OnSketchPick(pickOut);
    // The click went to the sketch's window, which the window system may have activated: the
    // keys belong to the dialog still.
    if (isVisible()) activateWindow();
}

// This lookup and the two below return null when the id is absent or belongs to another kind of
// control, so callers can probe an id that a given dialog may not have.
SmartEdit* CTransformDialog::Field(int id) const { return qobject_cast<SmartEdit*>(Control(id)); }
QRadioButton* CTransformDialog::Radio(int id) const {
    return qobject_cast<QRadioButton*>(Control(id));
}
CMfsStatic* CTransformDialog::Display(int id) const {
    return qobject_cast<CMfsStatic*>(Control(id));
}

QButtonGroup* CTransformDialog::NewGroup() {
    // The radios share the dialog as their parent: each choice is a group of its own.
    auto* g = new QButtonGroup(this);
    g->setExclusive(true);
    return g;
}

QWidget* CTransformDialog::AddBox(int id, const QString& title, QRect u) {
    auto* box = new QGroupBox(title, this);
    box->setGeometry(DialogUnitsRect(font(), u.x(), u.y(), u.width(), u.height()));
    // Moves the frame behind its siblings, so that it does not cover the radios and fields placed
    // inside it.
    box->lower();
    // A box with id 0 is not registered: it cannot be looked up and stays visible in every form.
    if (id) AddControl(id, box);
    return box;
}

QRadioButton* CTransformDialog::AddRadio(int id, const QString& text, QRect u, QButtonGroup* g,
                                         bool previews) {
    auto* b = new QRadioButton(text, this);
    b->setGeometry(DialogUnitsRect(font(), u.x(), u.y(), u.width(), u.height()));
    g->addButton(b, id);
    // The clicked signal comes from the user and not from setChecked, so Check can set radios
    // during a load without starting another apply.
    if (previews) connect(b, &QRadioButton::clicked, this, &CTransformDialog::OnRadio);
    AddControl(id, b);
    return b;
}

SmartEdit* CTransformDialog::AddField(int id, QRect u) {
    auto* f = new SmartEdit(this);
    f->setGeometry(DialogUnitsRect(font(), u.x(), u.y(), u.width(), u.height()));
    AddControl(id, f);
    return f;
}

// Created without text, because the unit depends on the sketch and SetUnitLabel fills it in at
// each load.
QWidget* CTransformDialog::AddUnitLabel(int id, QRect u) {
    auto* l = new QLabel(this);
    l->setGeometry(DialogUnitsRect(font(), u.x(), u.y(), u.width(), u.height()));
    AddControl(id, l);
    return l;
}

CMfsStatic* CTransformDialog::AddDisplay(int id, QRect u) {
    auto* d = new CMfsStatic(this);
    d->setGeometry(DialogUnitsRect(font(), u.x(), u.y(), u.width(), u.height()));
    AddControl(id, d);
    return d;
}

// Also fixes the dialog's size. For a width of 250, Cancel starts at 136 and OK at 193, which
// leaves a margin of 7 after OK's 50 units. The 21 added to top are the button's 14 plus the same
// margin.
void CTransformDialog::AddButtons(const QString& okText, int top, int width) {
    const QFont f = font();
    auto button = [&](int id, const QString& text, int left) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(DialogUnitsRect(f, left, top, 50, 14));
        // Keeps OK the default button even while Help or Cancel has the focus.
        b->setAutoDefault(false);
        AddControl(id, b);
        return b;
    };
    button(kIdHelp, tr("&Help"), 7);
    button(kIdCancel, tr("&Cancel"), width - 114);
    button(kIdOk, okText, width - 57)->setDefault(true);
    setFixedSize(DialogUnitsX(f, width), DialogUnitsY(f, top + 21));
}

void CTransformDialog::Check(int id) {
    if (QRadioButton* b = Radio(id)) b->setChecked(true);
}

// Returns the offset of the checked radio from firstId, so the ids must be consecutive. With none
// checked the result is 0, the first choice.
int CTransformDialog::CheckedOf(int firstId, int count) const {
    for (int i = 0; i < count; ++i)
        if (QRadioButton* b = Radio(firstId + i); b && b->isChecked()) return i;
    return 0;
}

void CTransformDialog::SetUnitLabel(int id, int listItem) {
    char text[256];
    PortLoadListString(kUnitList, listItem, text);
    if (auto* l = qobject_cast<QLabel*>(Control(id))) l->setText(KrvToQString(text));
}

void CTransformDialog::LoadField(int id, double value) {
    SmartEdit* f = Field(id);
    // Every change reloads the dialog: rewriting the field being typed in would mangle the
    // text ("1" shown as "1.0" before the next digit arrives).
    auto it = saved_.constFind(id);
    // Leaves the text alone if the user edited it and the item still holds the number last read
    // from it. After typing "1" the saved value is 1.0, and a reload with 1.0 keeps "1"; a reload
    // with 2.5 rewrites the field.
    if (f->Modified() && it != saved_.cend() && it.value() == value) return;
    // The remembered value describes typed text, which the next line replaces.
    saved_.remove(id);
    f->SetValue(value);
}

bool CTransformDialog::SaveField(int id, double* value, ExchangeContext* context) {
    const bool ok = Field(id)->GetValue(value, context);
    // Remembered even when the reading failed. The item holds this same number, so the next
    // LoadField leaves the rejected text in place for the user to correct.
    saved_[id] = *value;
    return ok;
}

// The result tells the callers whether the mark exists, and they use it to enable the matching
// Marked radio. Without a display nothing takes the text over, so it is freed here.
bool CTransformDialog::ShowMark(int displayId, int kind) {
    CMfsStatic* d = Display(displayId);
    MfsNode* text = TransformMarkText(kind, Items());
    if (d) return d->SetText(text);
    const bool shown = text != nullptr;
    MfsNodeFree(text);
    return shown;
}

void CTransformDialog::ShowControl(int id, bool visible, bool enabled) {
    if (QWidget* w = Control(id)) {
        w->setVisible(visible);
        w->setEnabled(enabled);
    }
}

bool CTransformDialog::Visible(int id) const {
    QWidget* w = Control(id);
    // Asks whether the control would show once the dialog does. A plain isVisible would be false
    // for every control while the dialog itself is still hidden.
    return w && w->isVisibleTo(const_cast<CTransformDialog*>(this));
}

// Reads the centre from CurrentSketch, so it must run inside a sketch scope. Save gets one from
// DoDataExchange. An unset mark is passed on as null, which makes the requirement fail with the
// message.
bool CTransformDialog::RequireCentre(ExchangeContext* context) {
    ObjectRecord* centre =
        MarkIsSet(MarkSlotCenter) ? CurrentSketch->marks.slots[MarkSlotCenter].object : nullptr;
    return DlgRequireObject(centre, kCentreNeeded, context);
}

void CTransformDialog::OnRadio() {
    // Each choice is saved and previewed at once.
    Apply(true);
    // The scope inside Apply has ended by now, and the reload needs the sketch current again for
    // its units and marks.
    SketchCurrentScope scope(sketch_);
    LoadFromRequest();
}

// ---- Translate --------------------------------------------------------------------------------

CTranslateDialog::CTranslateDialog(void* request, PortApplyCallback apply, bool pick)
    : CTransformDialog(request, apply, pick) {
    SetCaption(tr("Translate"));
    AddBox(0, tr("Translation Vector:"), {7, 4, 236, 26});
    QButtonGroup* form = NewGroup();
    AddRadio(IdPolar, tr("Polar"), {14, 15, 64, 10}, form);
    AddRadio(IdRectangular, tr("Rectangular"), {84, 15, 72, 10}, form);
    AddRadio(IdMarkedForm, tr("Marked"), {164, 15, 64, 10}, form);

    // The first box: the distance (polar), the horizontal distance, or the vector's tail.
    const QRect first{7, 34, 236, 42};
    // The three boxes share one rectangle, and the visibility table shows just one of them: By for
    // polar, Horizontal for rectangular, From for marked.
    AddBox(IdBoxHorizontal, tr("Horizontal:"), first);
    AddBox(IdBoxBy, tr("By:"), first);
    AddBox(IdBoxFrom, tr("From:"), first);
    QButtonGroup* distance = NewGroup();
    AddRadio(IdFixedDistance, tr("&Fixed Distance"), {14, 46, 88, 10}, distance);
    AddRadio(IdMarkedDistance, tr("&Marked Distance"), {14, 60, 88, 10}, distance);
    AddField(IdDistanceField, {106, 45, 56, 14});
    AddUnitLabel(IdDistanceUnit, {165, 47, 72, 10});
    AddDisplay(IdDistanceMark, {106, 44, 132, 16});
    AddDisplay(IdTail, {14, 44, 222, 28})->setAccessibleName(tr("Tail"));

    // The second box: the angle (polar), the vertical distance, or the vector's head.
    const QRect second{7, 80, 236, 42};
    AddBox(IdBoxVertical, tr("Vertical:"), second);
    AddBox(IdBoxAt, tr("At:"), second);
    AddBox(IdBoxTo, tr("To:"), second);
    // The vertical and angle radios occupy the same places but belong to separate groups, so each
    // pair keeps its choice while the other is on view.
    QButtonGroup* vertical = NewGroup();
    AddRadio(IdFixedVertical, tr("&Fixed Distance"), {14, 92, 88, 10}, vertical);
    AddRadio(IdMarkedVertical, tr("&Marked Distance"), {14, 106, 88, 10}, vertical);
    QButtonGroup* angle = NewGroup();
    AddRadio(IdFixedAngle, tr("&Fixed Angle"), {14, 92, 88, 10}, angle);
    AddRadio(IdMarkedAngle, tr("&Marked Angle"), {14, 106, 88, 10}, angle);
    // Both fields lie at the same position as well: the angle shows in the polar form, the
    // vertical distance in the rectangular one.
    AddField(IdVerticalField, {106, 91, 56, 14});
    AddField(IdAngleField, {106, 91, 56, 14});
    AddUnitLabel(IdVerticalUnit, {165, 93, 72, 10});
    AddUnitLabel(IdAngleUnit, {165, 93, 72, 10});
    AddDisplay(IdVerticalMark, {106, 90, 132, 16});
    AddDisplay(IdAngleMark, {106, 90, 132, 16});
    AddDisplay(IdHead, {14, 90, 222, 28})->setAccessibleName(tr("Head"));

    AddButtons(tr("&Translate"), 128, 250);
    // A zero ends the list, so new ids go before it.
    static const int noValidate[] = {IdPolar,          IdRectangular,    IdMarkedForm,
                                     IdMarkedDistance, IdMarkedVertical, 0};
    SetNoValidateControls(noValidate);
}

void CTranslateDialog::LoadFromRequest() {
    const PropertyItem* r = Items();
    // A mode outside 0 to 2 would check no form radio and match no row of the table, which would
    // hide all its controls.
    const int mode = std::clamp(Value(r, TransformItemMode), 0, 2);
    Check(IdPolar + mode);
    // The unit is an offset into the string list: distance unit 1 gives item 10, " cm".
    SetUnitLabel(IdDistanceUnit, XformSketchDistanceUnit() + kDistanceLabels);
    SetUnitLabel(IdVerticalUnit, XformSketchDistanceUnit() + kDistanceLabels);
    SetUnitLabel(IdAngleUnit, XformSketchAngleUnit() + kAngleSuffixes);
    const bool distanceMarked = Value(r, TransformItemDistanceMarked) != 0;
    const bool verticalMarked = Value(r, TransformItemVerticalMarked) != 0;
    const bool angleMarked = Value(r, TransformItemAngleMarked) != 0;
    Check(distanceMarked ? IdMarkedDistance : IdFixedDistance);
    Check(verticalMarked ? IdMarkedVertical : IdFixedVertical);
    Check(angleMarked ? IdMarkedAngle : IdFixedAngle);

    const int form = 1 << mode;
    // The terms use separate bits, so the sum works as a bit set. In the polar form with a marked
    // distance and the other two fixed, form is 1 and state is 0x16. The distance field (mask
    // 0x01) is then hidden and its mark (0x02) shown. The Fixed Distance radio stays enabled
    // through flag 2, while Marked Angle (0x08) is shown disabled.
    const int state =
        (distanceMarked ? 2 : 1) + (angleMarked ? 8 : 4) + (verticalMarked ? 0x20 : 0x10);
    for (const TranslateVisibility& row : kTranslateVisibility) {
        if (!(row.formMask & form))
            ShowControl(row.control, false, false);
        else if (row.stateMask & state)
            ShowControl(row.control, true, true);
        else
            ShowControl(row.control, !(row.flags & 1), row.flags & 2);
    }

    // Hidden fields are loaded too, so they have their values ready when the user switches form.
    LoadField(IdDistanceField, r[TransformItemDistance].value.real);
    LoadField(IdVerticalField, r[TransformItemVertical].value.real);
    LoadField(IdAngleField, r[TransformItemAngle].value.real);

    ShowMark(IdHead, MarkTextHead);
    ShowMark(IdTail, MarkTextTail);
    // The mode item's maximum tells whether the marked form, mode 2, can be chosen.
    EnableDlgItem(IdMarkedForm, r[TransformItemMode].maximum > 1);
    // These calls must follow the table loop, which disables an unselected Marked radio and
    // enables a selected one. Here the existence of the mark decides instead.
    EnableDlgItem(IdMarkedDistance, ShowMark(IdDistanceMark, MarkTextDistance));
    EnableDlgItem(IdMarkedVertical, ShowMark(IdVerticalMark, MarkTextVertical));
    EnableDlgItem(IdMarkedAngle, ShowMark(IdAngleMark, MarkTextAngle));
}

bool CTranslateDialog::Save(ExchangeContext* context) {
    PropertyItem* r = Items();
    bool valid = true;
    r[TransformItemMode].value.integer = CheckedOf(IdPolar, 3);
    const struct {
        int field, marked, value, choice;
    } values[] = {
        {IdDistanceField, IdMarkedDistance, TransformItemDistance, TransformItemDistanceMarked},
        {IdVerticalField, IdMarkedVertical, TransformItemVertical, TransformItemVerticalMarked},
        {IdAngleField, IdMarkedAngle, TransformItemAngle, TransformItemAngleMarked},
    };
    for (const auto& v : values) {
        const bool marked = Radio(v.marked)->isChecked();
        // Hidden fields and those replaced by a mark are not read: their items keep the old
        // numbers and cannot make the save fail. After a click on a form radio the former form's
        // fields are still visible, so what was typed there is stored before the reload hides
        // them. The read comes before "&& valid", so a bad field does not keep the later ones from
        // being saved.
        if (Visible(v.field) && !marked)
            valid = SaveField(v.field, &r[v.value].value.real, context) && valid;
        r[v.choice].value.integer = marked ? 1 : 0;
    }
    r[TransformItemLive].value.integer = valid ? 1 : 0;
    return valid;
}

bool CTranslateDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool pick) {
    return RunTransformDialog<CTranslateDialog>(DlgTranslate, request, apply, helpItem, pick);
}

// ---- Rotate -----------------------------------------------------------------------------------

CRotateDialog::CRotateDialog(void* request, PortApplyCallback apply, bool pick)
    : CTransformDialog(request, apply, pick) {
    SetCaption(tr("Rotate"));
    // The centre display stays visible for both choices, since a rotation needs a centre either
    // way.
    AddDisplay(IdCentre, {7, 4, 186, 16});
    AddBox(0, tr("Rotate By:"), {7, 22, 186, 40});
    QButtonGroup* g = NewGroup();
    AddRadio(IdRotateFixed, tr("&Fixed Angle"), {14, 34, 70, 10}, g);
    AddRadio(IdRotateMarked, tr("&Marked Angle"), {14, 48, 70, 10}, g);
    // The field with its unit and the mark display overlap, and LoadFromRequest shows one or the
    // other.
    AddField(IdRotateField, {88, 33, 40, 14});
    AddUnitLabel(IdRotateUnit, {131, 35, 60, 10});
    AddDisplay(IdRotateMark, {88, 32, 102, 16});
    AddButtons(tr("&Rotate"), 68, 200);
    static const int noValidate[] = {IdRotateMarked, 0};
    SetNoValidateControls(noValidate);
}

void CRotateDialog::LoadFromRequest() {
    const PropertyItem* r = Items();
    const bool marked = Value(r, TransformItemRotateMarked) != 0;
    Check(marked ? IdRotateMarked : IdRotateFixed);
    ShowControl(IdRotateField, !marked, true);
    ShowControl(IdRotateUnit, !marked, true);
    ShowControl(IdRotateMark, marked, true);
    // Uses the full unit names, not the suffixes of the Translate dialog: angle unit 1 gives item
    // 7, "degrees".
    SetUnitLabel(IdRotateUnit, XformSketchAngleUnit() + kAngleNames);
    LoadField(IdRotateField, r[TransformItemRotateAngle].value.real);
    ShowMark(IdCentre, MarkTextCentre);
    EnableDlgItem(IdRotateFixed, true);
    // With no angle marked the radio is disabled, so the user cannot choose an angle that does not
    // exist.
    EnableDlgItem(IdRotateMarked, ShowMark(IdRotateMark, MarkTextAngle));
}

bool CRotateDialog::Save(ExchangeContext* context) {
    PropertyItem* r = Items();
    // The centre is checked first. Without one only the Live item changes, and the choice and the
    // angle in the request stay as they were.
    if (!RequireCentre(context)) {
        r[TransformItemLive].value.integer = 0;
        return false;
    }
    r[TransformItemRotateMarked].value.integer = CheckedOf(IdRotateFixed, 2);
    bool valid = true;
    // A marked angle makes the typed one irrelevant, so the field is read for the fixed choice
    // only.
    if (!r[TransformItemRotateMarked].value.integer)
        valid = SaveField(IdRotateField, &r[TransformItemRotateAngle].value.real, context);
    r[TransformItemLive].value.integer = valid ? 1 : 0;
    return valid;
}

bool CRotateDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool pick) {
    return RunTransformDialog<CRotateDialog>(DlgRotate, request, apply, helpItem, pick);
}

// ---- Dilate -----------------------------------------------------------------------------------

CDilateDialog::CDilateDialog(void* request, PortApplyCallback apply, bool pick)
    : CTransformDialog(request, apply, pick) {
    SetCaption(tr("Dilate"));
    AddDisplay(IdCentre, {7, 4, 186, 16});
    AddBox(0, tr("Dilate By:"), {7, 22, 186, 58});
    QButtonGroup* g = NewGroup();
    AddRadio(IdDilateFixed, tr("&Fixed Ratio"), {14, 40, 70, 10}, g);
    AddRadio(IdDilateMarked, tr("&Marked Ratio"), {14, 56, 70, 10}, g);
    AddField(IdNumerator, {110, 34, 44, 14});
    // The bar is registered as a control so that it can be hidden together with the two fields it
    // separates.
    auto* bar = new CFractionBar(this);
    bar->setGeometry(DialogUnitsRect(font(), 110, 50, 44, 3));
    AddControl(IdFractionBar, bar);
    AddField(IdDenominator, {110, 54, 44, 14});
    AddDisplay(IdRatioMark, {88, 34, 102, 34});
    AddButtons(tr("&Dilate"), 86, 200);
    static const int noValidate[] = {IdDilateMarked, 0};
    SetNoValidateControls(noValidate);
}

void CDilateDialog::LoadFromRequest() {
    const PropertyItem* r = Items();
    const bool marked = Value(r, TransformItemRatioMarked) != 0;
    Check(marked ? IdDilateMarked : IdDilateFixed);
    // The fraction's three parts appear and disappear together, and the marked ratio takes their
    // place.
    for (int id : {IdNumerator, IdDenominator, IdFractionBar})
        ShowControl(id, !marked, true);
    ShowControl(IdRatioMark, marked, true);
    LoadField(IdNumerator, r[TransformItemNumerator].value.real);
    LoadField(IdDenominator, r[TransformItemDenominator].value.real);
    ShowMark(IdCentre, MarkTextCentre);
    EnableDlgItem(IdDilateFixed, true);
    EnableDlgItem(IdDilateMarked, ShowMark(IdRatioMark, MarkTextRatio));
}

bool CDilateDialog::Save(ExchangeContext* context) {
    PropertyItem* r = Items();
    // As in Rotate, a missing centre stops the save before the choice or the ratio is stored.
    if (!RequireCentre(context)) {
        r[TransformItemLive].value.integer = 0;
        return false;
    }
    r[TransformItemRatioMarked].value.integer = CheckedOf(IdDilateFixed, 2);
    // Stays true for a marked ratio, where no field is read. For a fixed one the denominator is
    // read only if the numerator was valid, so after a bad numerator its item keeps the old
    // number.
    bool valid = true;
    // A denominator of 0 passes here: the engine refuses it when the images are made.
    if (!r[TransformItemRatioMarked].value.integer)
        valid = SaveField(IdNumerator, &r[TransformItemNumerator].value.real, context) &&
                SaveField(IdDenominator, &r[TransformItemDenominator].value.real, context);
    r[TransformItemLive].value.integer = valid ? 1 : 0;
    return valid;
}

bool CDilateDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool pick) {
    return RunTransformDialog<CDilateDialog>(DlgDilate, request, apply, helpItem, pick);
}

// Passing false replaces the three runners with null.
void TransformDialogsRegister(bool on) {
    PortSetDialogRunner(DlgTranslate, on ? &CTranslateDialog::Run : nullptr,
                        &CTranslateDialog::staticMetaObject);
    PortSetDialogRunner(DlgRotate, on ? &CRotateDialog::Run : nullptr,
                        &CRotateDialog::staticMetaObject);
    PortSetDialogRunner(DlgDilate, on ? &CDilateDialog::Run : nullptr,
                        &CDilateDialog::staticMetaObject);
}
