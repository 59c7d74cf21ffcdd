#pragma once
// Open and save dialogs with the program's file types, the folder they start in, and the save
// type chosen. In unattended mode the chosen path comes from the port's file-name queue.
#include <QString>
#include <QStringList>

class CBrenmarkDoc;

// A typed name without an extension that does not exist is tried with each extension of the
// chosen filter ("*.krv *.kr4"); the first that exists is the file meant. Otherwise the name
// stays as typed.
QString KrvCompleteOpenName(const QString& name, const QString& filter);

// A file dialog that never blocks on what it lists: types told by names, only folders and
// regular files shown.
class QFileDialog;
void KrvMakeFileDialogSafe(QFileDialog* dialog);
class QWidget;

class CKrvDocManager {
public:
    explicit CKrvDocManager(QWidget* owner) : owner_(owner) {}
    // The files to open; empty when cancelled.
    QStringList PromptOpen();
    // The path to save the document to and its save type (in: the document's own); empty
    // when cancelled. The type follows the chosen name's suffix, then the chosen filter.
    QString DoPromptFileName(CBrenmarkDoc* document, int* saveType);
    const QString& DocumentFolder() const { return folder_; }
    void SetDocumentFolder(const QString& folder) { folder_ = folder; }

private:
    void RememberFolder(const QString& path);
    QWidget* owner_;
    QString folder_;
};
