#pragma once
// Printing into a file is saved as documents are: the printer writes a temporary file in the
// target's folder, which replaces the target only once the printer has written all of it. A
// failure keeps the old file and says why with the alerts of a save.
#include <QByteArray>
#include <QString>
#include <memory>

class QPrinter;

class KrvPrintFile {
public:
    // For a printer that prints into a file, a printer of its own made like it, which writes
    // a temporary file beside the target; a printer that prints on paper is used as it is.
    explicit KrvPrintFile(QPrinter* printer);
    // Removes a temporary file that did not replace the target.
    ~KrvPrintFile();
    KrvPrintFile(const KrvPrintFile&) = delete;
    KrvPrintFile& operator=(const KrvPrintFile&) = delete;

    // False, after the save alert, when no temporary file could be made: nothing may be
    // printed then.
    bool Ready();
    // The printer to paint on. A printer's PDF writer writes nothing more after one write
    // failed, so the printer the user set up (kept for the next print) never writes a file.
    QPrinter* Printer() const;
    // After the painter has ended (ended is what its end() returned): the temporary file,
    // checked to be a whole PDF file, replaces the target. False after the save alert when it
    // could not. Printing on paper gives ended.
    bool Commit(bool ended);

private:
    QPrinter* printer_;
    std::unique_ptr<QPrinter> file_;
    QString target_;
    QByteArray temporary_;
    int status_ = 0;
};

// Whether the file holds a whole PDF file as the printer writes it: its end, and the
// cross-reference table where its trailer says it begins. A writer that lost bytes on the way
// (a full disk) leaves either missing or out of place.
bool KrvIsWholePdfFile(const QByteArray& path);
