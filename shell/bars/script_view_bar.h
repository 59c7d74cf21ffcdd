#pragma once
// The Script View: a floating palette showing the script of the custom tool the engine shows —
// the comment, the step list, and the instruction line or the Apply buttons — or a help text
// when no tool is shown. What it shows comes from the engine's Script View model.
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class CScriptViewBar;
struct ObjectRecord;

// Scrolling line n (1-based) into view: the new top line (1-based) from the current top line t,
// the client height and the line heights (h[k - 1] for line k). Lines past the last count 0.
int ScriptScrollTopLine(int n, int t, int clientHeight, const std::vector<int>& heights,
                        bool toolActive);

class CScriptStepListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CScriptStepListBox(CScriptViewBar* bar);
    void ScrollToStep(int n);
    // The insertion index for a drag from source to a point, or -1.
    int InsertionIndex(int source, QPoint point) const;
    bool Dragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public:
    // The context menu of an entry as it would show (none without an object); the caller
    // owns it.
    QMenu* BuildLineMenu(int entry);
    // What a choice of that menu (an action's data) does to the entry's object.
    void ApplyLineChoice(int entry, int choice);
    void paintEvent(QPaintEvent* event) override;

private:
    ObjectRecord* LineObject(int entry) const;
    bool HasObject(int entry) const;
    void AddColorMenu(QMenu* menu, uint32_t current);
    static bool ChooseLineColor(int index, uint32_t* colour);
    bool Movable(int entry) const;
    CScriptViewBar* bar_;
    bool dragging_ = false;
    int source_ = -1;
    int band_ = -1;
};

// Resizing the floating palette by its edges and corners: the requested rectangle follows the
// pointer, the bar answers with the size it can take, and a tracking rectangle shows the result
// until the button is let go (Escape or the right button cancel).
class CPaletteDockContext {
public:
    enum Hit { HitLeft = 1, HitTop = 2, HitRight = 4, HitBottom = 8 };
    explicit CPaletteDockContext(CScriptViewBar* bar) : bar_(bar) {}
    void StartResize(int hit, QPoint globalPoint);
    void Stretch(QPoint globalPoint);
    void EndResize(bool apply);
    bool Resizing() const { return hit_ != 0; }
    QRect Frame() const { return frame_; }

private:
    CScriptViewBar* bar_;
    int hit_ = 0;
    QPoint last_;
    QRect requested_, frame_;
    QWidget* band_ = nullptr;
};

class CScriptViewBar : public QWidget {
    Q_OBJECT
public:
    enum LayoutMode { LayoutMru = 1, LayoutLengthIsHeight = 2 };
    // The floating size for a requested width (or height, with LayoutLengthIsHeight), never
    // below the minimum; with LayoutMru the last floating size.
    QSize CalcDynamicLayout(int length, int mode);
    QSize MinimumFloatingSize() const { return minimum_; }
    CPaletteDockContext* DockContext() { return &dock_; }
    // Which edges a point of the bar lies on (CPaletteDockContext::Hit bits), 0 for none.
    int EdgeAt(QPoint point) const;
    explicit CScriptViewBar(QWidget* parent = nullptr);
    ~CScriptViewBar() override;
    void ShowTool(int count, const char* comment);
    void SetListCount(int n);
    void RefreshStepControls();
    void ScriptBarMarkStep(int line, bool on);
    int MarkedLine() const { return marked_; }
    void Comment(char* buffer, int size) const;
    CScriptStepListBox* List() const { return list_; }
    QPlainTextEdit* CommentField() const { return comment_; }
    QLabel* Instruction() const { return prompt_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* AllButton() const { return all_; }
    QLabel* HelpText() const { return help_; }
    int WidestLine() const { return widest_; }
    void NoteWidth(int width);

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int all);
    QPlainTextEdit* comment_;
    CScriptStepListBox* list_;
    QSplitter* splitter_;
    QLabel* prompt_;
    QLabel* applyLabel_;
    QPushButton* next_;
    QPushButton* all_;
    QLabel* help_;
    int marked_ = 0;
    int widest_ = 0;
    bool loading_ = false;
    QSize minimum_, floating_;
    CPaletteDockContext dock_{this};
};

// Registers the bar's services with the port (the main frame; none clears them).
void ScriptViewBarRegister(CScriptViewBar* bar);
