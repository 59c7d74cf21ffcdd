#pragma once
// The Motion Controller: Animate, Stop, Pause and Reverse, the target button with its menu of
// moving objects, the speed field and the faster/slower spin. The engine owns every control's
// state and pushes it here; the bar sends what the user does back to the engine.
#include <QToolBar>
#include <functional>

class QAction;
class QLabel;
class QToolButton;
class CPopupMenuButton;
class SmartEdit;
struct ObjectRecord;

// The engine's button index and the bar's control: 0 Animate 1189, 1 Stop 1190, 2 Pause 1191,
// 3 and 4 the spin 1197, 5 the speed field 1195, 6 the target button 1196, 7 Reverse 1192.
int MotionBarControlOfIndex(int index);
// The first index of a control, -1 for none.
int MotionBarIndexOfControl(int control);
// The engine's command of a toolbar button (1189..1192), -1 for none.
int MotionBarCommandOf(int control);

class CMotionControllerBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kTarget = 1196, kSpeedLabel = 1199, kSpeed = 1195, kSpin = 1197;
    explicit CMotionControllerBar(QWidget* parent = nullptr);

    // The engine's state of control index (0 enabled, 1 checked, 2 disabled); the speed text
    // comes with index 5.
    void SetState(int index, int state, const char* speedText);
    void PortUpdateMotionButton(int index);
    int State(int index) const { return index >= 0 && index < 8 ? state_[index] : 2; }

    QAction* Action(int control) const;
    CPopupMenuButton* TargetButton() const { return target_; }
    SmartEdit* SpeedField() const { return speed_; }
    QToolButton* Faster() const { return faster_; }
    QToolButton* Slower() const { return slower_; }
    bool Editing() const { return editing_; }

    // The target button's text for the engine state of index 6, built from the selection.
    QString TargetText() const;
    // The moving objects of the front sketch as the target menu lists them.
    QStringList TargetMenuItems(std::vector<ObjectRecord*>* objects) const;
    // Runs the target menu (command 3196).
    void RunTargetMenu();
    // Applies the speed field: a value above 0 goes to the engine; true when it did.
    bool ApplySpeed(bool final);

    // Where the focus goes back to after the bar was used.
    std::function<void()> returnFocus;

    // Makes the bar a window of its own over frame, never docked in its bar areas, so that
    // showing it leaves the sketch where it is. It first shows near frame's lower left corner.
    void FloatOver(QWidget* frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Command(int control);
    void SpinStep(bool faster);
    void GiveBackFocus();
    void RefreshTargetText();

    CPopupMenuButton* target_ = nullptr;
    QLabel* label_ = nullptr;
    SmartEdit* speed_ = nullptr;
    QToolButton* faster_ = nullptr;
    QToolButton* slower_ = nullptr;
    int state_[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    QString speedText_;
    bool initialised_ = false;
    bool placed_ = false;
    bool editing_ = false;
    bool settingText_ = false;
    uint32_t editSelection_ = 0;
};

// The main frame's side: the engine's bar hooks (control states, visibility, show and hide).
void MotionBarRegister(CMotionControllerBar* bar);
void MotionBarUnregister();
