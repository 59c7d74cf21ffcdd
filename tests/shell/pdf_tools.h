#pragma once
// Poppler's command-line tools on PDF files that tests print.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace pdftest {

// The program's standard output ("" when it did not finish).
inline QString RunTool(const QString& program, const QStringList& args) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ADD_FAILURE() << program.toStdString()
                      << " is not on the PATH: install the Debian package poppler-utils"
                         " (scripts/bootstrap does)";
        return {};
    }
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page count pdfinfo reports, -1 when it reports none.
inline int PdfPages(const QString& path) {
    for (const QString& line : RunTool("pdfinfo", {path}).split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

inline QString PdfPageText(const QString& path, int page) {
    return RunTool("pdftotext",
                   {"-f", QString::number(page), "-l", QString::number(page), path, "-"});
}

} // namespace pdftest
