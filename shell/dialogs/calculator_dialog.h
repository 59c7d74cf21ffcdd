#pragma once
// The Calculator: the dialog in which the user builds the expression of a calculation,
// function or parameter. It holds no expression of its own: every key, keypad button, menu
// choice, click in the expression line and value picked in the sketch goes to the engine's
// calculator editor, which the caller has begun.
#include "shell/dialogs/krv_dialog.h"

#include <QImage>
#include <QPoint>

class QLabel;
class QFrame;
class QPushButton;
class QTimer;
class CPopupMenuButton;
class CMfsStatic;
class CCalcDialog;
struct MfsPort;

// Control ids of the Calculator.
enum : int {
    kCalcKey0 = 1080,
    kCalcKeyPoint = 1090,
    kCalcKeyOpen = 1091,
    kCalcKeyClose = 1092,
    kCalcKeyPlus = 1093, // .. 1097 power
    kCalcKeyBackspace = 1098,
    kCalcKeyVariable = 1099,
    kCalcValues = 4,
    kCalcFunctions = 5,
    kCalcUnits = 6,
    kCalcEquation = 7,
    kCalcResult = 1352,
    kCalcResultFrame = 1358,
    kCalcTokenLine = 1155,
    kCalcTokenFrame = 1360,
    kCalcHint = 1363,
};

// The expression line: the editor draws into its back buffer between Open and Close.
class CCalcTokenLine : public QWidget {
    Q_OBJECT
public:
    explicit CCalcTokenLine(CCalcDialog* dialog);
    ~CCalcTokenLine() override;
    // The drawing context of the editor's calls (nested calls share the outer one).
    MfsPort* Open();
    void Close();
    // Lays the display out again and shows it.
    void Relayout();
    const QImage& Buffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Context;
    CCalcDialog* dialog_;
    QImage buffer_;
    Context* context_ = nullptr;
    int depth_ = 0;
    bool pressed_ = false;
};

class CCalcDialog : public CKRVDialog {
    Q_OBJECT
public:
    CCalcDialog(int helpItem, int captionItem, QWidget* parent = nullptr);
    ~CCalcDialog() override;

    // PortRunCalculator on this dialog.
    static bool Run(int helpItem, int captionItem);
    // The one open Calculator, or null.
    static CCalcDialog* Open() { return open_; }

    CCalcTokenLine* TokenLine() const { return line_; }
    CMfsStatic* ResultDisplay() const { return result_; }
    QLabel* Hint() const { return hint_; }
    QPushButton* Key(int id) const;
    CPopupMenuButton* PopupButton(int id) const;
    QPushButton* OkButton() const { return ok_; }
    // Moves the divider between the result and the expression line by d pixels, within its
    // limits; the pixels actually moved.
    int MoveDivider(int d);

    // Editor calls as the dialog makes them, each followed by the refreshes.
    void InsertToken(uint16_t token);
    void SendKey(int key, bool shift);
    // The pop-up menu of a button: built, tracked, chosen.
    void RunPopup(int buttonId);
    void RefreshKeys();
    void RefreshResult();

    void OnSketchPick(int pickOut) override;
    void accept() override;

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Build();
    void OnKeypad(int id);
    void OnTimer();
    void ShowVariableKey();
    bool HandleKey(QKeyEvent* event);
    bool InDividerBand(int y, int slack) const;

    static CCalcDialog* open_;
    int captionItem_;
    CCalcTokenLine* line_ = nullptr;
    CMfsStatic* result_ = nullptr;
    QLabel* hint_ = nullptr;
    QFrame* resultFrame_ = nullptr;
    QFrame* lineFrame_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
    bool menuOpen_ = false;
    bool dividerDrag_ = false;
    QPoint anchor_;
};
