#pragma once
// A document window: the sketch view in a holder whose scroll-bar row carries the page tabs.
#include <QMdiSubWindow>
#include <QTabBar>

class CBrenmarkDoc;
class CKRVView;
struct DocumentRecord;

// Page tabs that show '&' in page names as it is.
class CPageTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CPageTabCtrl(QWidget* parent = nullptr);
};

// The strip widths: 7 pixels while hidden (the handle stays), else the tabs' width plus 8,
// never more than the scroll-bar row less 50.
constexpr int kPageTabsHiddenWidth = 7;
int PageTabStripWidth(bool show, int lastTabRight, int rowWidth);
// While the strip's handle is dragged to x: never closer than 20 pixels to the row's end, and
// the hidden width once x is below 6.
int PageTabDragWidth(int x, int rowWidth);
// When the handle is let go: narrower than half the first tab's width with its margin hides
// the tabs; otherwise the strip is at least that wide.
int PageTabReleaseWidth(int width, int firstTabRight, int tabCount, bool* shown);

class CKrvSplitter;
// The strip's right edge, dragged to widen or narrow the strip.
class CPageTabHandle : public QWidget {
    Q_OBJECT
public:
    explicit CPageTabHandle(CKrvSplitter* splitter);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CKrvSplitter* splitter_;
    bool dragging_ = false;
};

class CKrvSplitter : public QWidget {
    Q_OBJECT
public:
    CKrvSplitter(CBrenmarkDoc* document, QWidget* parent = nullptr);
    CKRVView* View() const { return view_; }
    CPageTabCtrl* Tabs() const { return tabs_; }
    void RemoveAllTabs();
    void AddPageTab(const QString& name);
    void ShowPageTabs(bool show);
    void SelectTab(int index);
    int StripWidth() const { return stripWidth_; }
    // The handle's drag, x in the strip's coordinates.
    void DragTo(int x);
    void EndDrag();

private:
    void ApplyWidth();
    void OnTabChosen(int index);
    CBrenmarkDoc* doc_;
    CKRVView* view_;
    CPageTabCtrl* tabs_;
    QWidget* strip_;
    CPageTabHandle* handle_;
    int stripWidth_ = kPageTabsHiddenWidth;
    bool filling_ = false;
};

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(CBrenmarkDoc* document, QWidget* parent = nullptr);
    ~CChildFrame() override;
    CBrenmarkDoc* Document() const { return doc_; }
    CKrvSplitter* Splitter() const { return splitter_; }
    CKRVView* View() const;
    void FitToPage(DocumentRecord* record, CKRVView* view);
    // Closes without asking (the question was asked already).
    void CloseNow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CBrenmarkDoc* doc_;
    CKrvSplitter* splitter_;
    bool fitted_ = false;
    bool closing_ = false;
    bool inCloseEvent_ = false;
};

// The document window holding a view, if any.
CChildFrame* ChildFrameOf(const CKRVView* view);
