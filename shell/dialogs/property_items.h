#pragma once
// Exchange of the engine's property items with the controls of a dialog or property page.
#include "engine/core/port.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

// The controls of one dialog or page by their ids.
class DialogControls {
public:
    virtual ~DialogControls() = default;
    QWidget* Control(int id) const;
    void SetControl(int id, QWidget* control);
    // The widget the controls' message boxes belong to.
    virtual QWidget* ControlsWindow() = 0;

private:
    QHash<int, QPointer<QWidget>> controls_;
};

// One data exchange of a dialog or page: its direction, and the control that failed it (the
// focus goes there when the exchange ends).
struct ExchangeContext {
    bool saving = false;
    QWidget* failing = nullptr;
    void Fail(QWidget* control) {
        if (!failing) failing = control;
    }
};

// Copies an item into its control(s) (load) or back (save). False when a field's text cannot be
// accepted; the user has been told and the field holds a corrected text.
bool ExchangePropertyItem(DialogControls* window, int controlId, PropertyItem* item, bool load,
                          bool requireValue, ExchangeContext* context);
// True when the control is enabled, or for a radio group when any of its buttons is.
bool PropertyItemControlsEnabled(DialogControls* window, int controlId, const PropertyItem* item);

// The message of an integer field out of range or not a number.
constexpr const char* kIntegerRangeMessage = "Please type a value between %d and %d.";
constexpr const char* kValueNeededCaption = "Value Needed";
constexpr const char* kValidNumberText = "Please type a valid number.";
constexpr const char* kProgramTitle = "Korvelane";
