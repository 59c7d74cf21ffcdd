/*
 * Keeps a list of paths and the menu entries built from it in step: Add and Remove write the
 * settings, then rebuild the entries. Choosing an entry calls the open callback, and a failure
 * leads back to Remove. Without a menu the list still loads and stores; entries appear once Attach
 * has set one.
 */
#include "shell/app/recent_files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {
// Under the company key, as the program's other settings.
const char* const kGroup = "Recent File List";
} // namespace

KrvRecentFiles::KrvRecentFiles() { Load(); }

void KrvRecentFiles::Load() {
    files_.clear();
    QSettings s("Tallowmere", "Korvelane");
    s.beginGroup(kGroup);
    for (int i = 1; i <= kMaxFiles; ++i) {
        const QString f = s.value(QString("File%1").arg(i)).toString();
        if (!f.isEmpty() && !files_.contains(f)) files_.append(f);
    }
    Fill();
}

void KrvRecentFiles::Store() const {
    QSettings s("Tallowmere", "Korvelane");
    s.beginGroup(kGroup);
    for (int i = 0; i < kMaxFiles; ++i) {
        const QString key = QString("File%1").arg(i + 1);
        // Keys past the end are removed, or a shortened list would come back longer at the next
        // Load.
        if (i < files_.size())
            s.setValue(key, files_[i]);
        else
            s.remove(key);
    }
    s.endGroup();
    s.sync();
}

void KrvRecentFiles::Add(const QString& path) {
    if (path.isEmpty()) return;
    // One spelling per file: /a/./b and /a/b become the same entry. Links are not resolved, so a
    // link and its target stay two entries.
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    files_.removeAll(full);
    files_.prepend(full);
    while (files_.size() > kMaxFiles)
        files_.removeLast();
    Store();
    Fill();
}

void KrvRecentFiles::Remove(const QString& path) {
    if (!files_.removeAll(path)) return;
    Store();
    Fill();
}

void KrvRecentFiles::Attach(QMenu* menu, std::function<QAction*()> before,
                            std::function<bool(const QString&)> open) {
    // With menu_ null the first Fill only discards the old entries and does not touch the earlier
    // menu; entries destroyed along with that menu are null by now.
    menu_ = nullptr;
    Fill();
    menu_ = menu;
    before_ = std::move(before);
    open_ = std::move(open);
    Fill();
}

QString KrvRecentFiles::EntryText(int index, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    shown.replace('&', "&&");
    // The path goes in last, so a %1 inside it is not taken for a placeholder: index 0 and
    // /tmp/a&b give "&1 /tmp/a&&b".
    return QString("&%1 %2").arg(index + 1).arg(shown);
}

void KrvRecentFiles::Fill() {
    // An entry may be the one being chosen: it goes once its signal has returned.
    for (QAction* a : entries_) {
        if (!a) continue;
        if (menu_) menu_->removeAction(a);
        a->deleteLater();
    }
    entries_.clear();
    if (!menu_) return;
    QAction* before = before_ ? before_() : nullptr;
    auto add = [&](QAction* a) {
        menu_->insertAction(before, a);
        entries_.append(a);
    };
    if (files_.isEmpty()) {
        // The place of the list stays visible, greyed, like an empty list always looked.
        auto* a = new QAction("Recent File", menu_);
        a->setEnabled(false);
        add(a);
    }
    for (int i = 0; i < files_.size(); ++i) {
        auto* a = new QAction(EntryText(i, files_[i]), menu_);
        a->setStatusTip("Open this document");
        const QString path = files_[i];
        // The lambda holds its own copy of the path, so a rebuild during opening or Remove cannot
        // change it under Choose.
        connect(a, &QAction::triggered, this, [this, path] { Choose(path); });
        add(a);
    }
    auto* sep = new QAction(menu_);
    sep->setSeparator(true);
    add(sep);
}

void KrvRecentFiles::Choose(const QString& path) {
    // A file that cannot be opened any more (moved, deleted) leaves the list.
    if (open_ && !open_(path)) Remove(path);
}
