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

class CScriptViewBar : public QWidget {
    Q_OBJECT
public:
    explicit CScriptViewBar(QWidget* parent = nullptr);
    ~CScriptViewBar() override;
    void ShowTool(int count, const char* comment);
    void SetListCount(int n);
    void RefreshStepControls();
    void MarkStep(int line, bool on);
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
};

// Registers the bar's services with the port (the main frame; none clears them).
void ScriptViewBarRegister(CScriptViewBar* bar);
