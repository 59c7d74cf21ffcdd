#pragma once
// The base of the program's dialogs: remembered position, help, the engine's request and apply
// callback, anchored layout, skipped validation while cancelling, and picking objects in the
// sketch while the dialog is open.
#include "engine/core/port.h"
#include "shell/dialogs/property_items.h"

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QMainWindow;

class QSizeGrip;
class CKRVView;

// Control ids the base knows.
enum : int { kIdOk = 1, kIdCancel = 2, kIdHelp = 57670 };

// One control of an anchored layout; a table ends with control id 0.
struct LayoutEntry {
    uint16_t controlId;
    uint16_t anchors;
    uint16_t minimumHeight;
};
enum LayoutAnchor : uint16_t {
    LayoutStretchX = 0x01,
    LayoutMoveX = 0x02,
    LayoutCenterX = 0x04,
    LayoutStretchY = 0x10,
    LayoutMoveY = 0x20,
    LayoutCenterY = 0x40,
    LayoutUpperPane = 0x80,
    LayoutLowerPane = 0x100,
};
// Moves and sizes the table's controls for a client size change from *lastSize to
// (width, height); then *lastSize is the new size.
void ApplyAnchoredLayout(DialogControls* window, const LayoutEntry* table, QSize* lastSize,
                         int width, int height);

// First placement: centred horizontally over the main window, a third of the way down.
QPoint CenterOverMainWindow(const QRect& dialog, const QRect& mainWindow);
// The top-left corner that keeps a window of that size inside the desktop.
QPoint KeepOnDesktop(QPoint point, QSize size, const QRect& desktop);
void MoveWindowOnScreen(QWidget* window, QPoint point);
// The program's main window (none before it exists).
QMainWindow* DialogMainWindow();
// Where a dialog goes: its remembered place, or the first placement (then remembered), kept
// inside the desktop.
void PlaceDialog(QWidget* dialog, const std::function<bool(bool store, QPoint* point)>& memory);
// Remembered positions by slot (each dialog class has one; the two sheets share one).
bool DialogPositionMemory(bool store, QPoint* point, const QString& slot);

// Pixels of dialog units, from the font (a quarter of the average character width across,
// an eighth of the character height down).
int DialogUnitsX(const QFont& font, int units);
int DialogUnitsY(const QFont& font, int units);
QRect DialogUnitsRect(const QFont& font, int x, int y, int w, int h);

// The beep of dialogs (rejected picks, clicks on a dialog's background); counted for tests.
void DialogBeep();
int DialogBeepCount();
// Help items opened by dialogs and pages go here (the help viewer, once there is one).
using DialogHelpOpener = void (*)(int helpItem);
void DialogSetHelpOpener(DialogHelpOpener opener);
DialogHelpOpener DialogHelpOpenerOf();
void DialogOpenHelp(int helpItem);
int DialogLastHelpItem();

// Set while a pop-up button's menu is open: picking leaves the mouse alone.
extern bool ComboListOpen;

// What the pick filter asks of the dialog or sheet that holds it.
class PickClient {
public:
    virtual ~PickClient() = default;
    virtual QWidget* PickWindow() = 0;
    virtual bool PickAllowed() const = 0;
    // A click that pick mode accepted, with what the accept routine gave back.
    virtual void PickAccepted(int out) = 0;
    // The pointer moved over the sketch (the engine may have changed the dialog's message).
    virtual void PickTracked() {}
    // The cursor shown over the sketch: true over an object that can be picked.
    bool pickCursorOnCandidate = false;
};
// The most recent dialog or sheet that allows picking, and whether one is in charge.
extern PickClient* MainFramePickDialog;
extern bool MainFramePickActive;

// Routes input while a pick dialog runs: the dialog (and popups and boxes over it) get theirs,
// the current sketch's view feeds pick mode, everything else is swallowed with a beep on a
// button press. At most one is installed at a time.
void PickFilterInstall(PickClient* client);
void PickFilterRemove(PickClient* client);
PickClient* PickFilterOwner();
// Runs a dialog to its end: modal, or with picking (pick not null) shown without modality in
// a loop of its own under the pick filter.
int RunDialogLoop(QDialog* dialog, PickClient* pick);

class CKRVDialog : public QDialog, public DialogControls, public PickClient {
    Q_OBJECT
public:
    explicit CKRVDialog(QWidget* parent = nullptr);
    CKRVDialog(void* request, PortApplyCallback apply, bool pick, QWidget* parent = nullptr);
    ~CKRVDialog() override;

    void SetHelpItem(int item) { helpItem_ = item; }
    int GetHelpItem() const { return helpItem_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    void SetLayout(const LayoutEntry* table, bool resizable);
    void SetNoValidateControls(const int* ids);
    void SetPickEnabled(bool on);
    bool PickEnabled() const { return pickEnabled_; }
    bool PickMode() const { return pickMode_; }
    // The dialog type it runs as (recorded in unattended mode); -1 for none.
    void SetDialogType(int type) { dialogType_ = type; }
    void* Request() const { return request_; }
    bool SkipValidation() const { return skipValidation_; }
    int FailedField() const { return failedField_; }
    // The 12-pixel font of the math symbol face.
    QFont SymbolFont() const;
    QSize MinimumTrackSize() const { return minTrack_; }

    bool GetDlgItemNumber(int controlId, float* out, ExchangeContext* context);
    void EnableDlgItem(int controlId, bool enable);

    // Runs the dialog: QDialog::Accepted (1) or Rejected (0). Returns 1 at once when the main
    // window is hidden. Picking dialogs run without modality and block the program themselves.
    int DoModal();
    // What the port's dialog runner does with a dialog of a type: the help item set, run, and
    // true when it ended with OK.
    bool RunForPort(int type, int helpItem);

    // Saves (or reloads) the controls and tells the engine; reloads when the engine changed
    // the request.
    virtual bool Apply(bool save);
    virtual void LoadFromRequest() {}
    virtual void OnHelp();
    virtual void OnSketchPick(int pickOut);
    virtual bool RememberPosition(bool store, QPoint* point);
    // The controls' exchange in one direction; false when a field was refused.
    virtual bool DoDataExchange(ExchangeContext* context);
    void OnValueChanged();

    QWidget* ControlsWindow() override { return this; }
    QWidget* PickWindow() override { return this; }
    bool PickAllowed() const override { return pickEnabled_; }
    void PickAccepted(int out) override;

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    // Sizes the dialog, places it and loads the controls; run once before it shows.
    virtual void OnInitDialog();
    // Engine routine the base's pick handling calls with what the accept routine gave back;
    // without one a non-zero value counts as a change.
    using PickCallback = int (*)(void* request, int pickOut);
    void SetPickCallback(PickCallback cb) { pickCallback_ = cb; }
    // Registers a control by id; numeric fields report their changes to the dialog.
    void AddControl(int id, QWidget* control);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void RememberClose();
    bool RunUnattended();
    int ControlIdOf(QWidget* w) const;

    int helpItem_ = 0;
    bool pickEnabled_ = false;
    QString caption_;
    std::vector<LayoutEntry> layout_;
    bool resizable_ = false;
    QSize lastClient_;
    QSize minTrack_{10, 10};
    void* request_ = nullptr;
    int failedField_ = 0;
    PortApplyCallback apply_ = nullptr;
    PickCallback pickCallback_ = nullptr;
    bool applying_ = false;
    PickClient* nextPickDialog_ = nullptr;
    bool skipValidation_ = false;
    std::vector<int> noValidate_;
    bool pickMode_ = false;
    bool initialised_ = false;
    bool positionSaved_ = false;
    int dialogType_ = -1;
    QSizeGrip* grip_ = nullptr;
};

// An engine object a dialog field must name: false (after the message) when there is none.
bool DlgRequireObject(const void* object, const char* message, ExchangeContext* context,
                      QWidget* field = nullptr);
