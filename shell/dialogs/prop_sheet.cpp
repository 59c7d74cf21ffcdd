/*
 * Runs a tabbed dialog in which each page copies one array of engine items to and from its
 * controls. DoModal prepares the sheet through OnInitDialog, which loads the page showing first;
 * later, leaving a tab saves its page and loads the next, and accept saves the page then showing.
 * A save runs from controls to items to the change callback, and the page is loaded again if the
 * callback returns nonzero. current_ remembers the page to save on the next tab change, so code
 * that moves tabs with signals blocked has to keep it in step.
 */
#include "shell/dialogs/prop_sheet.h"

#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Loads set this as well as saves, even failed ones, so read it before another page is exchanged.
int LastExchangedPageKind = 0;

// ---- pages ----------------------------------------------------------------------------------

KRVPropPage::KRVPropPage(PropertyItem* items, void* object, PropControlMap map, int pageKind,
                         int count, QWidget* parent)
    : QWidget(parent), kind_(pageKind), count_(count), items_(items), object_(object), map_(map) {}

KRVPropPage::KRVPropPage(QWidget* parent) : QWidget(parent) {}

// Climbs the whole parent chain because QTabWidget keeps its pages in an inner stack; the result
// is null until the page has been added to a sheet.
CKRVPropSheet* KRVPropPage::Sheet() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* s = qobject_cast<CKRVPropSheet*>(p)) return s;
    return nullptr;
}

void KRVPropPage::OnHelp() { DialogOpenHelp(helpItem_); }

bool KRVPropPage::ExchangeItems(ExchangeContext* context) {
    LastExchangedPageKind = kind_;
    bool ok = true;
    // Without items or a map nothing is exchanged and the result is still true.
    for (int i = 0; i < count_ && items_ && map_; ++i) {
        const int id = map_(kind_, i);
        if (id && !ExchangePropertyItem(this, id, &items_[i], !context->saving, true, context))
            ok = false;
    }
    return ok;
}

// A refused item returns before the callback, so the engine hears only of complete saves. The
// reload calls ExchangeItems directly with a fresh loading context, and its result does not affect
// the save.
bool KRVPropPage::DoDataExchange(ExchangeContext* context) {
    if (!ExchangeItems(context)) return false;
    CKRVPropSheet* sheet = Sheet();
    if (context->saving && sheet && sheet->HasCallback() && sheet->CallChange()) {
        // What the engine adjusted shows before the user leaves the page.
        ExchangeContext reload;
        ExchangeItems(&reload);
    }
    return true;
}

// ---- the sheet ------------------------------------------------------------------------------

CKRVPropSheet::CKRVPropSheet(const QString& caption, bool pick, void* record, bool hasCallback,
                             PortApplyCallback callback, QWidget* parent, int firstPage)
    : QDialog(parent ? parent : DialogMainWindow()), pickMode_(pick), hasCallback_(hasCallback),
      record_(record), callback_(callback), firstPage_(firstPage) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* row = new QHBoxLayout;
    ok_ = new QPushButton(tr("OK"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    help_ = new QPushButton(tr("Help"), this);
    ok_->setDefault(true);
    // Help stands where OK would, and OK where Help would; there is no Apply Now.
    row->addStretch();
    row->addWidget(help_);
    row->addWidget(cancel_);
    row->addWidget(ok_);
    layout->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &CKRVPropSheet::accept);
    connect(cancel_, &QPushButton::clicked, this, &CKRVPropSheet::reject);
    connect(help_, &QPushButton::clicked, this, [this] {
        if (KRVPropPage* p = ActivePage()) p->OnHelp();
    });
    connect(tabs_, &QTabWidget::currentChanged, this, &CKRVPropSheet::OnTabChanged);
}

CKRVPropSheet::~CKRVPropSheet() {
    PickFilterRemove(this);
    if (MainFramePickDialog == this) MainFramePickDialog = nextPickDialog_;
}

void CKRVPropSheet::BuildPages(bool) {}

void CKRVPropSheet::AddPageWithHelp(KRVPropPage* page, int helpItem, const QString& title) {
    page->SetHelpItem(helpItem);
    // The first tab added becomes current and would emit currentChanged; blocking it leaves
    // current_ to be set here, with no exchange.
    const QSignalBlocker block(tabs_);
    tabs_->addTab(page, title);
    if (current_ < 0) current_ = tabs_->currentIndex();
}

void CKRVPropSheet::RemovePage(KRVPropPage* page) {
    const QSignalBlocker block(tabs_);
    const int at = tabs_->indexOf(page);
    if (at < 0) return;
    tabs_->removeTab(at);
    // removeTab does not delete the page. Deletion waits for the event loop, so the pointer
    // outlives the handler now running.
    page->deleteLater();
    current_ = tabs_->count() ? tabs_->currentIndex() : -1;
}

void CKRVPropSheet::DeletePages() {
    const QSignalBlocker block(tabs_);
    for (int i = PageCount() - 1; i >= 0; --i) {
        KRVPropPage* page = Page(i);
        tabs_->removeTab(i);
        delete page;
    }
}

KRVPropPage* CKRVPropSheet::Page(int index) const {
    return qobject_cast<KRVPropPage*>(tabs_->widget(index));
}
KRVPropPage* CKRVPropSheet::ActivePage() const { return Page(tabs_->currentIndex()); }
int CKRVPropSheet::PageCount() const { return tabs_->count(); }

void CKRVPropSheet::SetActivePage(int index) { tabs_->setCurrentIndex(index); }

// Before OnInitDialog has finished, a tab change only moves current_ and exchanges nothing.
void CKRVPropSheet::OnTabChanged(int index) {
    // Leaving a page saves it; a page that refuses keeps the sheet on it.
    if (KRVPropPage* old = Page(current_); old && current_ != index && initialised_) {
        ExchangeContext save;
        save.saving = true;
        if (!old->DoDataExchange(&save)) {
            // Going back must not re-enter this handler, which would treat the return as another
            // page change.
            const QSignalBlocker block(tabs_);
            tabs_->setCurrentIndex(current_);
            if (save.failing) save.failing->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    current_ = index;
    if (KRVPropPage* page = Page(index); page && initialised_) {
        ExchangeContext load;
        page->DoDataExchange(&load);
    }
}

bool CKRVPropSheet::Apply(bool save) {
    // A callback that leads back here gets true at once instead of being called again.
    if (applying_) return true;
    applying_ = true;
    // The sheet holds no controls of its own: only the engine is told.
    if (save && HasCallback()) callback_(record_);
    applying_ = false;
    return true;
}

bool CKRVPropSheet::RememberPosition(bool store, QPoint* point) {
    // One slot for every sheet: Properties opens where Preferences closed.
    return DialogPositionMemory(store, point, "CKRVPropSheet");
}

void CKRVPropSheet::OnInitDialog() {
    if (initialised_) return;
    MainFramePickActive = false;
    if (pickMode_) {
        nextPickDialog_ = MainFramePickDialog;
        MainFramePickDialog = this;
    }
    ensurePolished();
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    PlaceDialog(this, [this](bool store, QPoint* p) { return RememberPosition(store, p); });
    initialised_ = true;
    if (firstPage_ >= 0 && firstPage_ < tabs_->count()) {
        // The load below is the first exchange; an unblocked tab change would save a page never
        // loaded and then load this one twice. A firstPage_ of -1 keeps the tab already current.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(firstPage_);
    }
    current_ = tabs_->currentIndex();
    if (KRVPropPage* page = ActivePage()) {
        ExchangeContext load;
        page->DoDataExchange(&load);
    }
}

// Teardown comes first, while the record still describes the old object; the callback may then
// change the record, and the pages are rebuilt from it. Without a callback, out itself decides.
void CKRVPropSheet::PickAccepted(int out) {
    BuildPages(true);
    const int changed = pickCallback_ ? pickCallback_(record_, out) : out;
    if (changed) {
        BuildPages(false);
        if (KRVPropPage* page = ActivePage()) {
            current_ = tabs_->currentIndex();
            ExchangeContext load;
            page->DoDataExchange(&load);
        }
    }
}

void CKRVPropSheet::accept() {
    if (KRVPropPage* page = ActivePage()) {
        ExchangeContext save;
        save.saving = true;
        if (!page->DoDataExchange(&save)) {
            if (save.failing) save.failing->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QDialog::accept();
}

void CKRVPropSheet::done(int result) {
    // Accepting and rejecting both end here. The position is read before QDialog::done hides the
    // window, and stored once.
    if (!positionSaved_ && initialised_) {
        positionSaved_ = true;
        QPoint p = pos();
        RememberPosition(true, &p);
    }
    PickFilterRemove(this);
    QDialog::done(result);
}

int CKRVPropSheet::DoModal() {
    QMainWindow* main = DialogMainWindow();
    // With no visible main window nothing is shown and the caller gets Accepted.
    if (!main || !main->isVisible()) return Accepted;
    OnInitDialog();
    if (PortIsUnattended()) {
        PortRecordPrompt(
            {PortRecordedPrompt::Dialog, KrvFromQString(windowTitle()), "", -1, 0, false, false});
        PortDialogAnswer answer = PortNextDialogAnswer();
        if (answer.act) answer.act(static_cast<QDialog*>(this));
        if (answer.ok) accept();
        // A page that refuses the save leaves accept without a result, so the unattended run is
        // closed as rejected instead of waiting for input.
        if (result() != Accepted) reject();
        return result();
    }
    return RunDialogLoop(this, pickMode_ ? this : nullptr);
}

bool CKRVPropSheet::event(QEvent* e) {
    // Another pick sheet may have taken the filter meanwhile; activation takes it back.
    if (e->type() == QEvent::WindowActivate && pickMode_ && isVisible() &&
        PickFilterOwner() != this)
        PickFilterInstall(this);
    return QDialog::event(e);
}

void CKRVPropSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (KRVPropPage* p = ActivePage()) p->OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}
