// Property items to and from real controls: one table over item type, control and direction.
#include "engine/core/memory.h"
#include "platform/qt/unattended.h"
#include "shell/dialogs/property_items.h"
#include "shell/dialogs/smart_edit.h"
#include "tests/shell/property_item.h"
#include "tests/support/restore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The smallest thing an exchange can work on: a widget that owns the controls and also answers for
// them by id. Each case builds its own, sets the controls as a user would have left them, and
// passes it to ExchangePropertyItem.
struct Host : QWidget, DialogControls {
    QWidget* ControlsWindow() override { return this; }
    template <class W> W* Add(int id, W* w) {
        // The parent deletes the control with the host, so the cases create controls with new and
        // do not free them.
        w->setParent(this);
        SetControl(id, w);
        return w;
    }
};

// A single control sits at this id. The buttons of a radio group follow it, button i at kId + i.
constexpr int kId = 100;
constexpr uint16_t kShown = PropItemEnabled | PropItemVisible;

using shelltest::Item;
// Item fills in an integer, so the real value is set afterwards.
PropertyItem Real(double v) {
    PropertyItem it = Item(PropItemReal, 0);
    it.value.real = v;
    return it;
}

QRadioButton* Radio(Host& h, int i) { return static_cast<QRadioButton*>(h.Control(kId + i)); }
QLineEdit* Edit(Host& h) { return static_cast<QLineEdit*>(h.Control(kId)); }
void Radios(Host& h, int n) {
    for (int i = 0; i < n; ++i) {
        auto* r = h.Add(kId + i, new QRadioButton);
        // Qt would otherwise uncheck the sibling buttons by itself, and the case that loads "the
        // chosen button only" would pass even if the exchange left the others checked.
        r->setAutoExclusive(false);
    }
}
void LineEdit(Host& h, const char* text) { h.Add(kId, new QLineEdit)->setText(text); }

// One row of the table. load true moves the item into the controls, false reads them back;
// requireValue makes an empty real field an error; ok is the result expected, and check looks at
// both sides afterwards.
struct Case {
    const char* name;
    PropertyItem item;
    std::function<void(Host&)> controls; // made, and set as the user left them
    bool load;
    bool requireValue;
    bool ok;
    std::function<void(Host&, const PropertyItem&)> check;
    const char* alert; // text of the one alert expected, or null for none
};

// Joins all recorded texts into one string, so a single comparison checks how many alerts came as
// well as what they said.
std::string Recorded(std::vector<PortRecordedPrompt> prompts) {
    std::string out;
    for (const auto& p : prompts)
        out += p.text + "|";
    return out;
}

TEST(PropertyItemExchange, TypeByControlByDirection) {
    // Integer limits are applied maximum first, then minimum. In the row with limits 10 and 5, the
    // typed 7 is cut to 5 and then raised to 10; the other order would end at 5.
    const Case cases[] = {
        {"radio load checks the chosen button only", Item(PropItemRadioGroup, 1, 0, 2),
         [](Host& h) {
             Radios(h, 3);
             // Button 0 starts checked while the item says 1, so the load has to uncheck one
             // button as well as check another.
             Radio(h, 0)->setChecked(true);
         },
         true, false, true,
         [](Host& h, const PropertyItem&) {
             EXPECT_FALSE(Radio(h, 0)->isChecked());
             EXPECT_TRUE(Radio(h, 1)->isChecked());
             EXPECT_FALSE(Radio(h, 2)->isChecked());
         },
         nullptr},
        {"radio load without enabled keeps the chosen button enabled",
         Item(PropItemRadioGroup, 2, 0, 2, PropItemVisible), [](Host& h) { Radios(h, 3); }, true,
         false, true,
         [](Host& h, const PropertyItem&) {
             // The item lacks the enabled flag, so its buttons go grey, all but button 2, the one
             // it has chosen.
             EXPECT_FALSE(Radio(h, 0)->isEnabled());
             EXPECT_FALSE(Radio(h, 1)->isEnabled());
             EXPECT_TRUE(Radio(h, 2)->isEnabled());
         },
         nullptr},
        {"radio save with none checked keeps the value", Item(PropItemRadioGroup, 2, 0, 2),
         [](Host& h) { Radios(h, 3); }, false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 2); }, nullptr},
        {"radio save reads the first checked button", Item(PropItemRadioGroup, 2, 0, 2),
         [](Host& h) {
             Radios(h, 3);
             Radio(h, 1)->setChecked(true);
         },
         false, false, true, [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 1); },
         nullptr},
        {"radio save with only the chosen button enabled still reads it",
         Item(PropItemRadioGroup, 0, 0, 1),
         [](Host& h) {
             // The state that a load of such a disabled item leaves behind, seen from the save:
             // button 0 is grey and the checked button 1 is still read.
             Radios(h, 2);
             Radio(h, 0)->setEnabled(false);
             Radio(h, 1)->setChecked(true);
         },
         false, false, true, [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 1); },
         nullptr},
        {"check box save", Item(PropItemCheckBox, 1),
         [](Host& h) { h.Add(kId, new QCheckBox)->setChecked(false); }, false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 0); }, nullptr},
        {"check box on a push button is never read back", Item(PropItemCheckBox, 1),
         [](Host& h) { h.Add(kId, new QPushButton); }, false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 1); }, nullptr},
        {"a disabled field is not read back", Item(PropItemInteger, 7, 0, 100),
         [](Host& h) {
             // The field says 99, but being disabled it is skipped, and the item keeps 7.
             LineEdit(h, "99");
             h.Control(kId)->setEnabled(false);
         },
         false, false, true,
         [](Host& h, const PropertyItem& it) {
             EXPECT_EQ(it.value.integer, 7);
             EXPECT_FALSE(h.Control(kId)->isEnabled());
         },
         nullptr},
        {"integer load shows negatives signed", Item(PropItemInteger, -5, -10, 10),
         [](Host& h) { LineEdit(h, ""); }, true, false, true,
         [](Host& h, const PropertyItem&) { EXPECT_EQ(Edit(h)->text(), "-5"); }, nullptr},
        {"integer save of a negative number", Item(PropItemInteger, 0, -10, 10),
         [](Host& h) { LineEdit(h, "-7"); }, false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, -7); }, nullptr},
        {"integer save of no number puts the old value back", Item(PropItemInteger, 42, 0, 100),
         [](Host& h) { LineEdit(h, "abc"); }, false, false, false,
         [](Host& h, const PropertyItem& it) {
             // Text that is no number has nothing to clamp, so the old 42 returns to the field. A
             // number out of range, as in the next rows, is replaced by the nearest limit.
             EXPECT_EQ(it.value.integer, 42);
             EXPECT_EQ(Edit(h)->text(), "42");
         },
         "Please type a value between 0 and 100."},
        {"integer above the maximum is clamped and fails", Item(PropItemInteger, 42, 0, 100),
         [](Host& h) { LineEdit(h, "500"); }, false, false, false,
         [](Host& h, const PropertyItem& it) {
             // The save fails and the limit is stored all the same: 500 becomes 100 in the item
             // and in the field.
             EXPECT_EQ(it.value.integer, 100);
             EXPECT_EQ(Edit(h)->text(), "100");
         },
         "Please type a value between 0 and 100."},
        {"integer below the minimum shows the minimum", Item(PropItemInteger, 42, 10, 100),
         [](Host& h) { LineEdit(h, "3"); }, false, false, false,
         [](Host& h, const PropertyItem& it) {
             // 3 is raised to the minimum of 10 in the item and the field; the old 42 does not
             // come back.
             EXPECT_EQ(it.value.integer, 10);
             EXPECT_EQ(Edit(h)->text(), "10");
         },
         "Please type a value between 10 and 100."},
        {"integer clamping: the minimum wins over a lower maximum",
         Item(PropItemInteger, 42, 10, 5), [](Host& h) { LineEdit(h, "7"); }, false, false, false,
         [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 10); },
         "Please type a value between 10 and 5."},
        {"integer empty field keeps the value", Item(PropItemInteger, 42, 0, 100),
         [](Host& h) { LineEdit(h, ""); }, false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 42); }, nullptr},
        {"integer on a trackbar, load", Item(PropItemInteger, 9, 0, 15),
         [](Host& h) { h.Add(kId, new QSlider); }, true, false, true,
         [](Host& h, const PropertyItem&) {
             auto* s = static_cast<QSlider*>(h.Control(kId));
             // A new slider reaches to 99, so 15 here shows that the load set the range as well as
             // the position.
             EXPECT_EQ(s->maximum(), 15);
             EXPECT_EQ(s->value(), 9);
         },
         nullptr},
        {"integer on a trackbar, save", Item(PropItemInteger, 9, 0, 15),
         [](Host& h) {
             auto* s = h.Add(kId, new QSlider);
             s->setRange(0, 15);
             s->setValue(4);
         },
         false, false, true, [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, 4); },
         nullptr},
        {"real in a plain field takes an expression", Real(1), [](Host& h) { LineEdit(h, "2*3"); },
         false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_DOUBLE_EQ(it.value.real, 6); }, nullptr},
        {"empty real field with a value required", Real(1.5), [](Host& h) { LineEdit(h, ""); },
         false, true, false,
         [](Host& h, const PropertyItem& it) {
             // When a value is required, an empty field fails and gets the old 1.5 back. In the
             // next row the same empty field passes and the item is left alone.
             EXPECT_DOUBLE_EQ(it.value.real, 1.5);
             EXPECT_EQ(Edit(h)->text(), "1.5");
         },
         "Please type a valid number."},
        {"empty real field without a value required", Real(1.5), [](Host& h) { LineEdit(h, ""); },
         false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_DOUBLE_EQ(it.value.real, 1.5); }, nullptr},
        {"real in a SmartEdit", Real(0.5),
         [](Host& h) {
             auto* s = h.Add(kId, new SmartEdit);
             // A starting value unlike the expected result, so 0.25 can come only from the typed
             // 1/4.
             s->SetValue(2);
             s->setText("1/4");
             // setText does not emit textEdited, so the signal is sent by hand to make the change
             // count as typed.
             Q_EMIT s->textEdited(s->text());
         },
         false, false, true,
         [](Host&, const PropertyItem& it) { EXPECT_DOUBLE_EQ(it.value.real, 0.25); }, nullptr},
        {"choice in a list box without a selection", Item(PropItemChoice, 1),
         [](Host& h) {
             // Without a selection the list reports -1, and the save stores it. This differs from
             // a radio group, where no choice keeps the old value.
             auto* l = h.Add(kId, new QListWidget);
             l->addItems({"a", "b"});
         },
         false, false, true, [](Host&, const PropertyItem& it) { EXPECT_EQ(it.value.integer, -1); },
         nullptr},
        {"combo choice load", Item(PropItemComboChoice, 2),
         [](Host& h) {
             h.Add(kId, new QComboBox)->addItems({"a", "b", "c"});
         },
         true, false, true,
         [](Host& h, const PropertyItem&) {
             EXPECT_EQ(static_cast<QComboBox*>(h.Control(kId))->currentIndex(), 2);
         },
         nullptr},
        {"an item without exchange still hides its control", Item(PropItemColor, 0, 0, 0, 0),
         [](Host& h) { h.Add(kId, new QPushButton); }, true, false, true,
         [](Host& h, const PropertyItem&) {
             // The host is not shown, so isVisible would be false in any case; isVisibleTo tells
             // whether the control itself was hidden.
             EXPECT_FALSE(h.Control(kId)->isVisibleTo(&h));
             EXPECT_FALSE(h.Control(kId)->isEnabled());
         },
         nullptr},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, since all rows share the same lines.
        SCOPED_TRACE(c.name);
        Host host;
        c.controls(host);
        // The table is constant and the exchange writes to the item, so each row works on a copy.
        PropertyItem item = c.item;
        PortTakeRecordedPrompts();
        ExchangeContext context;
        context.saving = !c.load;
        EXPECT_EQ(ExchangePropertyItem(&host, kId, &item, c.load, c.requireValue, &context), c.ok);
        c.check(host, item);
        const std::string alerts = Recorded(PortTakeRecordedPrompts());
        EXPECT_EQ(alerts, c.alert ? std::string(c.alert) + "|" : std::string());
        if (!c.ok) {
            // On failure the context names the control at fault, so that a caller can lead the
            // user to it.
            EXPECT_EQ(context.failing, host.Control(kId));
        }
    }
}

TEST(PropertyItemExchange, NoControlTakesPartInNothing) {
    Host host;
    PropertyItem item = Item(PropItemInteger, 3, 0, 9);
    ExchangeContext context;
    // Two ways to have no control: id 0, and an id that the host has not registered. Both count as
    // success even though a value is required.
    EXPECT_TRUE(ExchangePropertyItem(&host, 0, &item, false, true, &context));
    EXPECT_TRUE(ExchangePropertyItem(&host, kId, &item, false, true, &context));
    EXPECT_EQ(item.value.integer, 3);
}

// Text limits count the engine's bytes, the terminator included.
TEST(PropertyItemExchange, TextBufferKeepsToItsSizeInEngineBytes) {
    Host host;
    char buffer[6] = "old";
    // The item's maximum carries the size of the buffer in bytes, here 6.
    PropertyItem item = Item(PropItemTextBuffer, 0, 0, sizeof buffer);
    item.value.pointer = buffer;
    auto* edit = host.Add(kId, new QLineEdit);
    ExchangeContext load;
    ASSERT_TRUE(ExchangePropertyItem(&host, kId, &item, true, false, &load));
    EXPECT_EQ(edit->text(), "old");
    // Six bytes less one for the terminator.
    EXPECT_EQ(edit->maxLength(), 5);
    // Lifts the limit the load just set, so that a text too long gets into the field and the save
    // itself has to cut it.
    edit->setMaxLength(100);
    edit->setText(QString::fromUtf8("\xc3\xa9t\xc3\xa9-long"));
    ExchangeContext save;
    save.saving = true;
    ASSERT_TRUE(ExchangePropertyItem(&host, kId, &item, false, false, &save));
    // The text has eight characters. In the engine's encoding each accented letter takes one byte,
    // so five characters and the terminator fill the buffer; counted in UTF-8, the cut would come
    // earlier.
    EXPECT_STREQ(buffer, "\xe9t\xe9-l");
    // A static text is never read back.
    Host other;
    std::strcpy(buffer, "keep");
    other.Add(kId, new QLabel("changed"));
    // The same item and buffer, but with a label that says "changed": the save succeeds and leaves
    // the buffer as it was.
    ASSERT_TRUE(ExchangePropertyItem(&other, kId, &item, false, false, &save));
    EXPECT_STREQ(buffer, "keep");
}

// A failure hook that refuses each request, whatever its size.
bool FailAll(size_t) { return true; }

TEST(PropertyItemExchange, HeapStringsChangeOnlyWhenTheTextDoes) {
    Host host;
    auto* edit = host.Add(kId, new QLineEdit);
    // Room for "abc" and its terminator, taken from the engine's allocator because the item's
    // string is replaced by a save and the replacement is released with MemFree.
    char* original = static_cast<char*>(MemAlloc(4, 0));
    std::strcpy(original, "abc");
    PropertyItem item = Item(PropItemString, 0);
    item.value.pointer = original;
    ExchangeContext save;
    save.saving = true;
    edit->setText("abc");
    ASSERT_TRUE(ExchangePropertyItem(&host, kId, &item, false, false, &save));
    // Compares the pointer, not the text: an unchanged field must not lead to a new allocation.
    EXPECT_EQ(item.value.pointer, original);
    edit->setText("abcd");
    {
        // No memory for the new text: the old one stays and the user hears why.
        MemSetFailureHook(FailAll);
        PortTakeRecordedPrompts();
        EXPECT_FALSE(ExchangePropertyItem(&host, kId, &item, false, false, &save));
        // Taken out before anything else is done, as the reserves could not be filled again while
        // each request fails.
        MemSetFailureHook(nullptr);
        // The failed allocation gave up the reserves; later tests need them back.
        MemInit(MemFatalExitRoutine());
        EXPECT_EQ(item.value.pointer, original);
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u);
        // Code 100 is the alert for lack of memory.
        EXPECT_EQ(prompts[0].code, 100);
    }
    // The field still holds "abcd" after the failure, so the same save succeeds now that memory is
    // to be had.
    ASSERT_TRUE(ExchangePropertyItem(&host, kId, &item, false, false, &save));
    EXPECT_STREQ(static_cast<char*>(item.value.pointer), "abcd");
    MemFree(item.value.pointer);
    // A null string loads as the empty text.
    item.value.pointer = nullptr;
    ExchangeContext load;
    ASSERT_TRUE(ExchangePropertyItem(&host, kId, &item, true, false, &load));
    // The field held "abcd" before, so the load has to clear it and not merely skip the null.
    EXPECT_EQ(edit->text(), "");
}

} // namespace
