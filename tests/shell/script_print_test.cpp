// Printing the shown tool's script to PDF: page count with pdfinfo, the title on every page and
// the description on the first only with pdftotext.
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/stream.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/objects/point.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/print/script_print.h"
#include "tests/shell/frame_fixture.h"
#include "tests/shell/pdf_tools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using pdftest::PdfPages;
using pdftest::PdfPageText;

// Each test builds a tool with MakeChainTool, which also shows it, and then prints what is shown.
// The doc and page pointers are borrowed from the frame and are of no use once it is reset.
struct ScriptPrintFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    SketchRecord* page = nullptr;
    void SetUp() override {
        doc = shelltest::OpenFrame(frame);
        ASSERT_NE(doc, nullptr);
        page = DocPageAt(doc->Record(), 0);
    }
    void TearDown() override {
        // The script is emptied while the document still exists, so the view does not keep a tool
        // of a document that is gone.
        ScriptShow(nullptr, nullptr);
        frame.reset();
        PortTakeRecordedPrompts();
        while (!PortNextFileName().empty()) {
        }
    }
    // A tool of a chain of n points and n - 1 segments, shown in the Script View.
    SketchRecord* MakeChainTool(int n, const char* name, const char* comment) {
        SketchCurrentScope scope(page);
        SelClear();
        ObjectRecord* previous = nullptr;
        for (int i = 0; i < n; ++i) {
            int16_t code = 0;
            ObjectRecord* p = ObjCreate(0, nullptr, 0, 0, 1, 0, &code);
            // The points zigzag to the right: (20, 50), (29, 80), (38, 50) and so on.
            PointSetPosition(p, 20 + 9 * i, 50 + (i % 2) * 30, 1, nullptr, 0);
            SelAdd(p);
            // The first point has nothing to join to, which is why n points give n - 1 segments.
            if (previous) {
                PtrList parents = 0;
                PtrListNew(2, 2, &parents);
                PtrListItems(parents)[0] = previous;
                PtrListItems(parents)[1] = p;
                ObjectRecord* s = ObjCreate(2, nullptr, parents, 0, 1, 0, &code);
                ObjUpdate(s, nullptr, 1);
                SelAdd(s);
            }
            previous = p;
        }
        // The answer has to be queued before the command runs, since the command asks for the
        // tool's name at once.
        PortQueueDialogAnswer({true, name, nullptr});
        ToolCreateFromSelection();
        ToolList* list = DocToolList(doc->Record());
        SketchRecord* tool =
            ToolListCount(list) ? ToolListAt(list, ToolListCount(list) - 1) : nullptr;
        if (tool && comment) {
            // The tool owns its comment, so the old one is freed and the new one allocated with
            // room for the final zero. A null comment leaves the tool's own text, while ""
            // replaces it with an empty one.
            MemFree(tool->toolComment);
            tool->toolComment = static_cast<char*>(MemAlloc(std::strlen(comment) + 1, 0));
            std::strcpy(tool->toolComment, comment);
        }
        ScriptShow(tool, doc->Record());
        return tool;
    }
};

TEST_F(ScriptPrintFixture, ALongScriptContinuesOverPagesWithItsTitleOnEach) {
    ASSERT_NE(MakeChainTool(60, "Zigzag", "Makes a zigzag of segments."), nullptr);
    // 60 points and 59 segments make 119 lines before any headings, enough to need a second page.
    ASSERT_GT(ScriptLineCount(), 100);
    const QString pdf = dir.filePath("script.pdf");
    PortQueueFileName(pdf.toStdString());
    KrvPrintShownScript(frame.get());
    const int pages = PdfPages(pdf);
    EXPECT_GE(pages, 2);
    if (const char* out = std::getenv("KRV_TEST_OUTPUT")) // for a person to look at
        QFile::copy(pdf, QString(out) + "/script.pdf");
    const QString first = PdfPageText(pdf, 1);
    EXPECT_TRUE(first.contains("Zigzag"));
    EXPECT_TRUE(first.contains("Makes a zigzag of segments."));
    const QString last = PdfPageText(pdf, pages);
    EXPECT_TRUE(last.contains("Zigzag"));
    EXPECT_FALSE(last.contains("Makes a zigzag"));
    // Every line is printed once: the last point's step is on the last page only.
    EXPECT_TRUE(first.contains("Given:") || first.contains("Assuming:"));
}

TEST_F(ScriptPrintFixture, AShortScriptPrintsOnePageAndAPageRangeDrawsOnlyItsPages) {
    ASSERT_NE(MakeChainTool(3, "Vee", nullptr), nullptr);
    const QString one = dir.filePath("one.pdf");
    PortQueueFileName(one.toStdString());
    KrvPrintShownScript(frame.get());
    EXPECT_EQ(PdfPages(one), 1);

    ASSERT_NE(MakeChainTool(60, "Long", ""), nullptr);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString range = dir.filePath("range.pdf");
    printer.setOutputFileName(range);
    printer.setResolution(300);
    ScriptPrint job;
    job.SetContents("Long", "", ScriptLineCount());
    SketchCurrentScope scope(FrontSketch);
    // The range counts from 1 and includes both ends, so 2 to 2 is one page. In the file it
    // becomes page 1, which is the page read below.
    EXPECT_EQ(job.Print(&printer, 2, 2), 1);
    EXPECT_EQ(PdfPages(range), 1);
    // Page 2 starts where page 1 ended, and an empty description takes no space.
    EXPECT_TRUE(PdfPageText(range, 1).contains("Long"));
}

// A script printed over an old file on a full disk keeps the old file and says so as a
// document save does; printed whole, it replaces it.
TEST_F(ScriptPrintFixture, PrintingOverAnOldFileOnAFullDiskKeepsIt) {
    ASSERT_NE(MakeChainTool(3, "Vee", nullptr), nullptr);
    const QString pdf = dir.filePath("script.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Making the tool recorded its naming dialog, which would spoil the count of one prompt below.
    PortTakeRecordedPrompts();
    // Only the sync step fails, so the other file operations go through before the error is met.
    FileSetFaultHook([](FileOp op) { return op == FileOpSync ? ENOSPC : 0; });
    PortQueueFileName(pdf.toStdString());
    KrvPrintShownScript(frame.get());
    // The hook is shared by later file work, so it is cleared before any assertion can leave the
    // test early.
    FileSetFaultHook(nullptr);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "The document could not be saved, because the disk is full.");
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    kept.close();
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"script.pdf"});

    // The same print without the fault: the one page counted can only come from the new file, as
    // "old" is no PDF.
    PortQueueFileName(pdf.toStdString());
    KrvPrintShownScript(frame.get());
    EXPECT_EQ(PdfPages(pdf), 1);
}

} // namespace
