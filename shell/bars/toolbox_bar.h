#pragma once
// The toolbox bar: one button per top-level entry of the engine's toolbox layout. Buttons that
// stand for a group of variants open a pop-out when pressed and held.
#include "engine/interaction/tools/toolbox.h"

#include <QString>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <vector>

class QToolButton;

// A glyph for a tool kind, drawn at the given size.
QIcon ToolboxIcon(int toolKind, int size = 20);
// A tool button's tooltip and its status-bar prompt.
struct ToolboxTexts {
    QString tip;
    QString prompt;
};
ToolboxTexts ToolboxTextsOf(int toolKind);

// The variant pop-out of a group: the group's own cell, then one cell per variant.
class CToolPopoutWnd : public QWidget {
    Q_OBJECT
public:
    CToolPopoutWnd(int group, int variants, int layout, QWidget* owner);
    // Places the window at the anchor (screen coordinates) and shows it.
    void PlaceAndShow(QPoint anchor);
    // -1 none, 0 the group's own cell, k a variant.
    int Hovered() const { return hovered_; }
    bool Ended() const { return ended_; }
    // The top-left of a cell in client coordinates.
    QPoint CellOrigin(int cell) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Track(QPoint client);
    void End();

    int group_, n_, layout_;
    int hovered_ = 0;
    bool ended_ = false;
    bool pressSeen_ = false;
};

class CToolboxBar : public QToolBar {
    Q_OBJECT
public:
    explicit CToolboxBar(QWidget* parent = nullptr);
    ~CToolboxBar() override;

    // Rebuilds the buttons from the installed layout.
    void Rebuild();
    // Checked states and the groups' glyphs from the engine's current entry.
    void Sync();
    // The button of a top-level entry (1-based), or none.
    QToolButton* Button(int item) const;
    // The pop-out while one is open (tests).
    CToolPopoutWnd* Popout() const { return popout_; }
    // Opens the pop-out of the button being held at once (tests; the hold timer does it).
    void OpenPopout();

public Q_SLOTS:
    void PopoutEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Select(int group, int item);
    void HoldPoll();
    void ArmCustom(int item);
    void CustomMenu();

    std::vector<QToolButton*> buttons_;
    ToolboxHold hold_;
    int holdItem_ = 0;
    QToolButton* holdButton_ = nullptr;
    QTimer holdTimer_;
    CToolPopoutWnd* popout_ = nullptr;
    QTimer customHold_;
    QToolButton* customButton_ = nullptr;
    int customItem_ = 0;
    bool customMenuShown_ = false;
};
