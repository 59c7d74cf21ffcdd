#include "shell/app/doc_manager.h"

#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QSortFilterProxyModel>

namespace {
const char* const kOpenFilters[] = {"Korvelane Files (*.krv *.kr4)", "All Files (*)"};
// Only what this build writes: the construction, in either form.
const char* const kSaveFilters[] = {"Korvelane Document (*.krv)",
                                    "Palvoria Korvelane Document (*.kr4)"};
// The picture types of Save As, with the save-type filter numbers they stand for.
const char* const kPictureFilters[] = {"Enhanced Metafile (*.emf)", "Windows Metafile (*.wmf)"};
int FilterNumber(const QString& f) {
    if (f.contains("*.kr4")) return 2;
    if (f.contains("*.emf")) return 4;
    if (f.contains("*.wmf")) return 5;
    return 1;
}
const char* FilterSuffix(int filter) {
    return filter == 2 ? "kr4" : filter == 4 ? "emf" : filter == 5 ? "wmf" : "krv";
}
} // namespace

QString KrvCompleteOpenName(const QString& name, const QString& filter) {
    QFileInfo info(name);
    if (info.exists() || !info.suffix().isEmpty()) return name;
    const int open = filter.indexOf('('), close = filter.lastIndexOf(')');
    const QString patterns =
        open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    for (const QString& p : patterns.split(' ', Qt::SkipEmptyParts)) {
        // Only a pattern that is an extension completes a name: "*.krv", not "*".
        if (!p.startsWith("*.") || p.indexOf('*', 1) >= 0) continue;
        const QString candidate = name + p.mid(1);
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return name;
}

namespace {
// Names and icons from the name alone: telling a file's type by its content reads it on the
// GUI thread, and reading /proc/kmsg, a named pipe or a device waits for ever.
class KrvNameOnlyIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Folder");
        return QMimeDatabase()
            .mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension)
            .comment();
    }
};

// Folders and regular files only: pipes, devices and sockets are never offered.
class KrvRegularFilesOnly : public QSortFilterProxyModel {
protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!model) return true;
        const QFileInfo info = model->fileInfo(model->index(row, 0, parent));
        return info.isDir() || info.isFile();
    }
};
} // namespace

void KrvMakeFileDialogSafe(QFileDialog* dialog) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    auto* icons = new KrvNameOnlyIcons;
    dialog->setIconProvider(icons);
    QObject::connect(dialog, &QObject::destroyed, [icons] { delete icons; });
    dialog->setProxyModel(new KrvRegularFilesOnly);
}

namespace {
// The open dialog completes a typed name before it checks that the file exists.
class CKrvFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (fileMode() == QFileDialog::ExistingFiles && chosen.size() == 1) {
            const QString completed = KrvCompleteOpenName(chosen.front(), selectedNameFilter());
            if (completed != chosen.front()) selectFile(completed);
        }
        QFileDialog::accept();
    }
};
} // namespace

void CKrvDocManager::RememberFolder(const QString& path) {
    QFileInfo info(path);
    folder_ = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QStringList CKrvDocManager::PromptOpen() {
    QStringList files;
    if (PortIsUnattended()) {
        const std::string p = PortNextFileName();
        if (!p.empty()) files << KrvCompleteOpenName(QString::fromStdString(p), kOpenFilters[0]);
    } else {
        CKrvFileDialog dialog(owner_, "Open", folder_);
        KrvMakeFileDialogSafe(&dialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({kOpenFilters[0], kOpenFilters[1]});
        if (dialog.exec() == QDialog::Accepted) files = dialog.selectedFiles();
    }
    if (!files.isEmpty()) RememberFolder(files.front());
    return files;
}

QString CKrvDocManager::DoPromptFileName(CBrenmarkDoc* document, int* saveType) {
    // The document being saved decides what is proposed, not whichever one is in front.
    const bool handheld = document->Handheld() || *saveType == SaveHandheld;
    QString proposed =
        QFileInfo(document->PathName().isEmpty() ? document->Title() : document->PathName())
            .completeBaseName();
    proposed += handheld ? ".kr4" : ".krv";
    QString path;
    int filter = handheld ? 2 : 1;
    if (PortIsUnattended()) {
        path = QString::fromStdString(PortNextFileName());
    } else {
        // Without a folder of its own choosing, the document's own folder is proposed.
        QString start = folder_;
        if (start.isEmpty() && !document->PathName().isEmpty())
            start = QFileInfo(document->PathName()).absolutePath();
        QFileDialog dialog(owner_, "Save As", start);
        KrvMakeFileDialogSafe(&dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(
            {kSaveFilters[0], kSaveFilters[1], kPictureFilters[0], kPictureFilters[1]});
        dialog.selectNameFilter(kSaveFilters[filter - 1]);
        dialog.setDefaultSuffix(handheld ? "kr4" : "krv");
        dialog.selectFile(proposed);
        // A change of type swaps the extension of the proposed name.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& f) {
                             dialog.setDefaultSuffix(FilterSuffix(FilterNumber(f)));
                         });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        path = dialog.selectedFiles().front();
        filter = FilterNumber(dialog.selectedNameFilter());
    }
    if (path.isEmpty()) return {};
    // A name typed without an extension gets the chosen type's.
    if (QFileInfo(path).suffix().isEmpty()) path += QString(".") + FilterSuffix(filter);
    RememberFolder(path);
    *saveType = KrvSaveTypeFor(path, filter);
    return path;
}
