#include "shell/print/print_file.h"

#include "engine/core/port.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "platform/qt/port_files.h"
#include "shell/app/krv_doc.h"

#include <QFile>
#include <QPrinter>
#include <algorithm>
#include <cstdio>

KrvPrintFile::KrvPrintFile(QPrinter* printer) : printer_(printer) {
    target_ = printer ? printer->outputFileName() : QString();
    if (target_.isEmpty()) return;
    char temporary[kStreamPathSize];
    status_ = PortMakeTempFileName(QFile::encodeName(target_).constData(), temporary);
    if (status_) return;
    temporary_ = temporary;
    // What the print dialog and Page Setup chose, and what the program's printing sets.
    file_ = std::make_unique<QPrinter>();
    file_->setOutputFormat(QPrinter::PdfFormat);
    file_->setResolution(printer->resolution());
    file_->setPageLayout(printer->pageLayout());
    file_->setFullPage(printer->fullPage());
    file_->setColorMode(printer->colorMode());
    file_->setDocName(printer->docName());
    file_->setCreator(printer->creator());
    file_->setPdfVersion(printer->pdfVersion());
    file_->setFontEmbeddingEnabled(printer->fontEmbeddingEnabled());
    file_->setOutputFileName(QFile::decodeName(temporary_));
}

KrvPrintFile::~KrvPrintFile() {
    file_.reset(); // its file closed before it is removed
    if (!temporary_.isEmpty()) std::remove(temporary_.constData());
}

// Into a file only through its own printer: never straight onto the target.
QPrinter* KrvPrintFile::Printer() const { return target_.isEmpty() ? printer_ : file_.get(); }

bool KrvPrintFile::Ready() {
    if (!status_) return true;
    KrvShowSaveFailure(status_);
    return false;
}

bool KrvPrintFile::Commit(bool ended) {
    if (target_.isEmpty()) return ended;
    if (temporary_.isEmpty()) return false;
    int status = StatusOk;
    if (!ended)
        status = StatusAccessDenied; // the printer could not write the file at all
    else if (!KrvIsWholePdfFile(temporary_))
        status = PortShortFileStatus(temporary_.constData());
    else
        status = PortReplaceFile(QFile::encodeName(target_).constData(), temporary_.constData());
    if (status == StatusOk) {
        temporary_.clear(); // it is the target now
        return true;
    }
    // Gone before the alert waits for the user.
    file_.reset();
    std::remove(temporary_.constData());
    temporary_.clear();
    KrvShowSaveFailure(status);
    return false;
}

bool KrvIsWholePdfFile(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    constexpr qint64 kTail = 1024;
    if (size <= 0 || !file.seek(std::max<qint64>(0, size - kTail))) return false;
    const QByteArray tail = file.read(kTail).trimmed();
    if (!tail.endsWith("%%EOF")) return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0) return false;
    bool ok = false;
    const qint64 table = tail.mid(at + 9, tail.size() - 5 - at - 9).trimmed().toLongLong(&ok);
    if (!ok || table < 0 || table >= size || !file.seek(table)) return false;
    return file.read(4) == "xref";
}
