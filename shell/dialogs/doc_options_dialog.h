#pragma once
// Document Options: the pages of the current document (order, names, blank pages and copies of
// any open document's pages, removal, the page-tab option, broken links) and its custom tools
// (order, names, copying in, removal). Page edits act on the document at once; the engine
// confirms or undoes everything when the dialog closes.
#include "shell/dialogs/krv_dialog.h"

#include <QListWidget>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct DocumentRecord;

// The list: dragging an entry moves it (dropping on itself or just below it moves nothing).
class CDocOptListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CDocOptListBox(QWidget* parent = nullptr);
    // Where an entry dropped at a point goes: 0..count (count after the last), -1 for none.
    int PositionAt(QPoint point) const;
    // The move of a drop: the target index, or -1 when nothing moves.
    static int DropTarget(int source, int position);
    // The cursor at a point: while dragging the vertical-resize arrow over a position and "no"
    // elsewhere; otherwise Qt::BitmapCursor (the program's reorder arrow) over an entry and the
    // arrow elsewhere.
    Qt::CursorShape CursorShapeAt(QPoint point) const;
Q_SIGNALS:
    void moveRequested(int from, int to);
    void doubleClickedEntry();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateCursor(QPoint point);
    int dragSource_ = -1;
    int band_ = -1;
    bool dragging_ = false;
    QPoint pressAt_;
};

class CDocOptionsDialog : public CKRVDialog {
    Q_OBJECT
public:
    CDocOptionsDialog(void* request, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

    // The name of a page copied from another document: its title without a three-letter
    // extension, and ":" with the page number when it has more than one page (within 80).
    static QString CopiedPageName(const QString& title, int pageCount, int index);

    bool PagesView() const { return pages_; }
    void SetView(bool pages);
    CDocOptListBox* List() const { return list_; }
    QLineEdit* NameField() const { return name_; }
    QPushButton* RemoveButton() const { return remove_; }
    QPushButton* AddButton() const { return add_; }
    QCheckBox* OptionBox() const { return option_; }
    QLabel* NoToolsText() const { return noTools_; }
    QGroupBox* BrokenLinks() const { return broken_; }
    QPushButton* SelectButtons() const { return selectButtons_; }

    // The operations behind the controls.
    void Select(int row);
    void CommitName();
    void Remove();
    void AddBlankPage();
    // Copies a page (index -1: every page) of an open document to the end.
    void AddCopyOf(DocumentRecord* source, int index);
    // Copies a tool through the Copy Tool menu's choice (its command).
    void CopyTool(int choice);
    void Move(int from, int to);
    void OptionClicked(bool on);

protected:
    void OnInitDialog() override;

private:
    void Fill(int selection);
    void Refresh();
    void ShowAddMenu();
    int Selection() const;

    bool pages_ = true;
    int toolSelection_ = 0;
    bool busy_ = false;
    QRadioButton* pagesButton_;
    QRadioButton* toolsButton_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    CDocOptListBox* list_;
    QPushButton* add_;
    QPushButton* remove_;
    QCheckBox* option_;
    QLabel* noTools_;
    QGroupBox* broken_;
    QPushButton* selectButtons_;
};
