// What a person saves opens again: an older sketch converted and saved through the program's
// own Open and Save As, and a save of a record the reader would refuse, which is refused.
#include "engine/core/document.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Prompts and queued answers live outside the fixture, so they outlast a test: the record is
// emptied before the frame is made, and unused choices and file names are drained after it is
// gone.
struct SavedDocumentsOpen : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        PortTakeRecordedPrompts();
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        // PortChoiceCancel marks the end of the queued choices, as an empty name does for the file
        // names below.
        while (PortNextChoice() != PortChoiceCancel) {
        }
        while (!PortNextFileName().empty()) {
        }
    }
    QString Path(const char* name) const { return dir.filePath(name); }
    // Reading takes the whole record, so a second call reports only alerts raised since the first.
    // Prompts of other kinds are dropped with it.
    static std::vector<std::string> Alerts() {
        std::vector<std::string> texts;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            if (p.kind == PortRecordedPrompt::Alert) texts.push_back(p.text);
        return texts;
    }
};

TEST_F(SavedDocumentsOpen, AConvertedOlderSketchSavesAndOpensAgain) {
    // A sketch with a grid whose unit length was damaged into another grid.
    const QString older =
        QString(std::getenv("KRV_SOURCE_DIR")) + "/tests/data/older-sketch-axis.bin";
    CBrenmarkDoc* d = frame->OpenDocumentFile(older);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Alerts(), std::vector<std::string>{
                            "This document was created by a different version of Korvelane, and "
                            "contains objects that are not recognized by this version. The "
                            "document will open as a copy, without these objects."});
    EXPECT_TRUE(d->Duplicate());
    PortQueueFileName(Path("converted.krv").toStdString());
    ASSERT_TRUE(frame->OnFileSaveAs());
    EXPECT_TRUE(Alerts().empty());
    EXPECT_FALSE(d->IsModified());
    // The document is closed first because a file that is still open would open as a copy, and
    // Duplicate() below has to be false.
    ASSERT_TRUE(frame->OnFileClose());
    // Deferred deletions asked for outside a running event loop are not delivered by processEvents
    // alone, so they are sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    CBrenmarkDoc* again = frame->OpenDocumentFile(Path("converted.krv"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_FALSE(again->Duplicate());
}

TEST_F(SavedDocumentsOpen, ARecordTheReaderWouldRefuseIsNotSaved) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    PortQueueFileName(Path("plan.krv").toStdString());
    ASSERT_TRUE(frame->OnFileSaveAs());
    QFile file(Path("plan.krv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes of the good save, compared after the refused one to show that the file was not
    // touched.
    const QByteArray before = file.readAll();
    file.close();
    {
        // A segment with one end: no document holds it.
        SketchRecord* page = d->Record()->currentPage;
        SketchCurrentScope scope(page);
        int16_t code = 0;
        ObjectRecord* end = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code);
        ASSERT_NE(end, nullptr);
        PtrList parents = 0;
        ASSERT_EQ(PtrListNew(1, 1, &parents), 1);
        PtrListItems(parents)[0] = end;
        // ObjCreate accepts the single parent, so the bad record really is on the page and the
        // refusal has to come from the save.
        ASSERT_NE(ObjCreate(ProdSegment, nullptr, parents, 0, 1, 1, &code), nullptr);
    }
    PortTakeRecordedPrompts();
    EXPECT_FALSE(frame->OnFileSave());
    EXPECT_EQ(Alerts(), std::vector<std::string>{
                            "That operation could not complete because an error occurred."});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The refused save must leave the document marked as changed, or the unsaved work could be
    // closed without a question.
    EXPECT_TRUE(d->IsModified());
    // Only plan.krv is listed, so no second file was left beside it.
    EXPECT_EQ(QFileInfo(Path("plan.krv")).dir().entryList(QDir::Files).size(), 1);
}

} // namespace
