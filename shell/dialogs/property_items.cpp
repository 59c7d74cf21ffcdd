/*
 * Moves values between the engine's property items and Qt widgets, in the direction given by the
 * load argument. ExchangePropertyItem finds the widget by its id, hands it to the routine for the
 * item's type, and then sets visibility and enabling from the item's flags. Text goes through
 * WindowText and SetWindowText, which sort out the widget classes. A routine that rejects a text
 * or runs out of memory records the widget in the ExchangeContext, if there is one, and the first
 * failure is kept. A missing widget, or a disabled one on saving, counts as success and leaves the
 * item as it was.
 */
#include "shell/dialogs/property_items.h"

#include "engine/core/alert.h"
#include "engine/core/memory.h"
#include "engine/core/text_utils.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/smart_edit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The map holds QPointers, which turn null when their widget is destroyed, so a deleted control
// gives null just like an unknown id.
QWidget* DialogControls::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it.value().data();
}

void DialogControls::SetControl(int id, QWidget* control) { controls_[id] = control; }

namespace {

QString WindowText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return w->windowTitle();
}

// QLineEdit::setText does not emit textEdited, so text put in here neither marks a SmartEdit as
// modified nor runs its character filter. A combo box that is not editable gets a new window title
// and keeps its shown choice.
void SetWindowText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        t->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
        c->setEditText(text);
    else
        w->setWindowTitle(text);
}

void SelectAllText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->selectAll();
        e->setCursorPosition(0);
        e->selectAll();
    }
}

void FailAt(QWidget* w, ExchangeContext* context) {
    w->setFocus(Qt::OtherFocusReason);
    if (context) context->Fail(w);
}

// Each button of a radio group, in id order (missing ones as null).
QList<QWidget*> GroupControls(DialogControls* window, int id, const PropertyItem* item) {
    QList<QWidget*> out;
    if (item->type == PropItemRadioGroup) {
        // The maximum is the index of the last button, not a count: with id 100 and maximum 2 the
        // buttons are 100, 101 and 102. A group therefore needs consecutive ids, and the position
        // in the list is the item's value.
        for (int i = 0; i <= item->maximum; ++i)
            out.push_back(window->Control(id + i));
    } else {
        out.push_back(window->Control(id));
    }
    return out;
}

bool ControlEnabled(DialogControls* window, QWidget* w) {
    // The control's own state: a disabled dialog (a dialog opened over it) does not count.
    return w && w->isEnabledTo(window->ControlsWindow());
}

// A signed decimal integer (the whole text, spaces around it allowed).
bool ParseInteger(const std::string& text, long long* out) {
    const char* s = text.c_str();
    while (*s == ' ')
        ++s;
    if (!*s) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (end == s) return false;
    while (*end == ' ')
        ++end;
    if (*end) return false;
    // strtoll stops at the ends of long long. A value just outside int32_t stands for such a
    // number, so that the caller clamps it as out of range instead of treating it as no number.
    if (errno == ERANGE) v = v < 0 ? INT32_MIN - 1LL : INT32_MAX + 1LL;
    *out = v;
    return true;
}

bool ExchangeInteger(QWidget* w, PropertyItem* item, bool load, ExchangeContext* context) {
    if (auto* slider = qobject_cast<QSlider*>(w)) {
        if (load) {
            // The range comes first because setValue clamps to it: with QSlider's default of 0 to
            // 99, a value of 150 would arrive as 99.
            slider->setRange(item->minimum, item->maximum);
            slider->setValue(item->value.integer);
        } else {
            item->value.integer = slider->value();
        }
        return true;
    }
    if (load) {
        // Signed: a negative value must not show as a huge unsigned one.
        SetWindowText(w, QString::number(item->value.integer));
        return true;
    }
    const std::string text = KrvFromQString(WindowText(w));
    // A blank field is no error: the item keeps its value and the field stays blank.
    if (text.find_first_not_of(' ') == std::string::npos) return true;
    long long v = 0;
    const bool number = ParseInteger(text, &v);
    const long long lo = item->minimum, hi = item->maximum;
    if (number && v >= lo && v <= hi) {
        item->value.integer = static_cast<int32_t>(v);
        return true;
    }
    if (number) {
        // Clamped even though the exchange fails; the minimum wins over a maximum below it.
        long long c = v > hi ? hi : v;
        if (c < lo) c = lo;
        item->value.integer = static_cast<int32_t>(c);
    }
    char message[128];
    std::snprintf(message, sizeof message, kIntegerRangeMessage, item->minimum, item->maximum);
    PortAlert(kProgramTitle, message, 0, 0, false, false);
    // With a range of 1 to 10, "50" stores and shows 10, "-3" stores and shows 1, and "abc" brings
    // back the value the item already had.
    const int shown = !number ? item->value.integer : v < lo ? item->minimum : item->maximum;
    SetWindowText(w, QString::number(shown));
    FailAt(w, context);
    return false;
}

bool ExchangeReal(QWidget* w, PropertyItem* item, bool load, bool requireValue,
                  ExchangeContext* context) {
    if (auto* smart = qobject_cast<SmartEdit*>(w)) {
        if (load) {
            smart->SetValue(item->value.real);
            return true;
        }
        // GetValue returns the value last set when the user has not edited the text, so a rounded
        // display costs no precision. It writes that value on failure too.
        return smart->GetValue(&item->value.real, context);
    }
    char text[40];
    if (load) {
        ValueFormat(text, sizeof text, item->value.real, false);
        SetWindowText(w, KrvToQString(text));
        return true;
    }
    std::snprintf(text, sizeof text, "%s", KrvFromQString(WindowText(w)).c_str());
    double v = 0;
    if (ValueParseText(text, &v)) {
        item->value.real = v;
        return true;
    }
    // Empty text is accepted when no value is required, and the item keeps its old number; other
    // text that does not parse is an error either way.
    if (!text[0] && !requireValue) return true;
    char shown[40];
    ValueFormat(shown, sizeof shown, item->value.real, false);
    SetWindowText(w, KrvToQString(shown));
    SelectAllText(w);
    PortAlert(kValueNeededCaption, kValidNumberText, 0, 0, false, false);
    FailAt(w, context);
    return false;
}

bool ExchangeString(QWidget* w, PropertyItem* item, bool load, ExchangeContext* context) {
    auto* current = static_cast<char*>(item->value.pointer);
    if (load) {
        SetWindowText(w, KrvToQString(current ? current : ""));
        return true;
    }
    const std::string text = KrvFromQString(WindowText(w));
    // A null pointer counts as empty text, so an untouched empty field allocates nothing.
    // Unchanged text keeps the same block.
    if (text == (current ? current : "")) return true;
    auto* block = static_cast<char*>(MemAlloc(text.size() + 1, 0));
    if (!block) {
        // The old text stays; the user learns why the change did not take.
        AlertShow(AlertNoMemory, 0);
        if (context) context->Fail(w);
        return false;
    }
    std::memcpy(block, text.c_str(), text.size() + 1);
    // The item owns its block. The old one is freed only once the new copy exists, so a failed
    // allocation cannot lose the text.
    MemFree(current);
    item->value.pointer = block;
    return true;
}

bool ExchangeTextBuffer(QWidget* w, PropertyItem* item, bool load) {
    auto* buffer = static_cast<char*>(item->value.pointer);
    if (!buffer) return true;
    if (load) {
        SetWindowText(w, KrvToQString(buffer));
        // One engine byte per character typed: the field holds what the buffer can.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && item->maximum > 0)
            e->setMaxLength(item->maximum - 1);
        return true;
    }
    // Labels only display the buffer. The size test must come before the subtraction below: with a
    // maximum of 0, maximum - 1 would become a huge size_t and the copy would overrun.
    if (qobject_cast<QLabel*>(w) || item->maximum <= 0) return true;
    const std::string text = KrvFromQString(WindowText(w));
    // The maximum counts the closing zero: a buffer of 16 takes at most 15 bytes of text, with the
    // zero in buffer[15].
    const size_t n = std::min(text.size(), static_cast<size_t>(item->maximum - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return true;
}

void ExchangeChoice(QWidget* w, PropertyItem* item, bool load) {
    // A list can have a current row with nothing selected, so saving looks at the selection first
    // and stores -1 when it is empty.
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (load)
            list->setCurrentRow(item->value.integer);
        else
            item->value.integer = list->selectedItems().isEmpty() ? -1 : list->currentRow();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (load)
            combo->setCurrentIndex(item->value.integer);
        else
            item->value.integer = combo->currentIndex();
    }
}

} // namespace

bool PropertyItemControlsEnabled(DialogControls* window, int controlId, const PropertyItem* item) {
    for (QWidget* w : GroupControls(window, controlId, item))
        if (ControlEnabled(window, w)) return true;
    return false;
}

bool ExchangePropertyItem(DialogControls* window, int controlId, PropertyItem* item, bool load,
                          bool requireValue, ExchangeContext* context) {
    if (controlId == 0) return true;
    QWidget* w = window->Control(controlId);
    if (!w) return true;
    // A disabled field is never read back, and its state is left as it is.
    if (!load && !PropertyItemControlsEnabled(window, controlId, item)) return true;
    bool ok = true;
    switch (item->type) {
    case PropItemRadioGroup: {
        const QList<QWidget*> buttons = GroupControls(window, controlId, item);
        if (load) {
            for (int i = 0; i < buttons.size(); ++i)
                if (auto* b = qobject_cast<QAbstractButton*>(buttons[i]))
                    b->setChecked(i == item->value.integer);
        } else {
            // The first checked button gives the value. If none is checked, the item keeps the one
            // it had.
            for (int i = 0; i < buttons.size(); ++i)
                if (auto* b = qobject_cast<QAbstractButton*>(buttons[i]); b && b->isChecked()) {
                    item->value.integer = i;
                    break;
                }
        }
        break;
    }
    case PropItemCheckBox:
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A push button stands for the item without holding its state.
            if (load)
                b->setChecked(item->value.integer != 0);
            else if (!qobject_cast<QPushButton*>(w))
                item->value.integer = b->isChecked() ? 1 : 0;
        }
        break;
    case PropItemChoice:
    case PropItemComboChoice:
        ExchangeChoice(w, item, load);
        break;
    case PropItemTextBuffer:
        ok = ExchangeTextBuffer(w, item, load);
        break;
    case PropItemInteger:
        ok = ExchangeInteger(w, item, load, context);
        break;
    case PropItemReal:
        ok = ExchangeReal(w, item, load, requireValue, context);
        break;
    case PropItemString:
        ok = ExchangeString(w, item, load, context);
        break;
    default:
        break;
    }
    // The flags are applied on load and save alike, and after a failed exchange too, so a caller
    // that sets its own enabled state has to do so after this call.
    const bool visible = item->flags & PropItemVisible;
    const bool enabled = item->flags & PropItemEnabled;
    const QList<QWidget*> controls = GroupControls(window, controlId, item);
    for (int i = 0; i < controls.size(); ++i) {
        if (!controls[i]) continue;
        controls[i]->setVisible(visible);
        // A loaded radio group always lets its chosen button be seen as chosen.
        const bool chosen = load && item->type == PropItemRadioGroup && i == item->value.integer;
        controls[i]->setEnabled(enabled || chosen);
    }
    return ok;
}
