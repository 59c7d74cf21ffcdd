/*
 * Holds a full copy of the expected alert rows and checks the program's alert table against it,
 * then checks yes/no questions and codes that have no row. The tests call AlertShow and AlertAsk
 * and read what the user would have seen from a log of recorded prompts; answers to questions come
 * from a queue filled beforehand. Log and queue outlive a single call, so each test empties the
 * log before it starts counting, and the order of queued answers and questions matters.
 */
#include "engine/core/alert.h"
#include "engine/core/codepage.h"
#include "engine/core/port.h"
#include "platform/qt/unattended.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Every row as the user must see it (texts in UTF-8, line breaks as C escapes).
struct Row {
    // The number handed to AlertShow. It must be unique among the rows and equal the code at the
    // same index of AlertTable.
    int code;
    // Compared after the recorded title has been converted from code page 1252, so a character
    // outside ASCII would have to be written here in UTF-8.
    const char* title;
    // Must match to the last character, line breaks included. Those differ between rows: code 13
    // separates its paragraphs with \n\n, while codes 150, 151 and 152 use \r\n\r\n.
    const char* text;
    // Item number of the row's help address in string list 21, or 0 for a row without help. Rows
    // may share an item: codes 15 and 16 both have 45.
    int help;
    // The notice flag the recorded prompt must carry. It cannot be told from the wording: codes 13
    // and 114 both end in a question, yet 13 is a notice and 114 is not.
    bool notice;
};
// Position matters as well as content, because row i is compared with AlertTable[i]. The order is
// not numeric (it begins 110, 109, 100, 200), so a new alert has to be inserted at the same place
// in both tables, and sorting just one of them would fail nearly every comparison.
const Row kRows[] = {
    {110, "Split/Merge", "The children of that point cannot be split apart.", 0, false},
    {109, "Locus", "That selection does not define a locus.", 0, false},
    {100, "Memory", "There's not enough memory available to complete that operation.", 0, false},
    {200, "Custom Tool",
     "Your selection does not define a tool. Select the tool's initial objects and objects "
     "constructed by them.",
     0, false},
    {201, "Custom Tool",
     "Your selection defines one or more objects that do not presently exist. Do you want to "
     "include these objects' definition in your custom tool?",
     0, false},
    {204, "Custom Tool", "That tool is not available (its file is missing).", 0, false},
    {102, "Motion",
     "This animation's path does not currently exist. Restore it by dragging objects or undoing "
     "steps before animating.",
     0, false},
    {103, "Motion",
     "One of this animation's parameters has changed to a calculation that cannot be animated. "
     "Restore it by editing the calculation or undoing steps before animating.",
     0, false},
    {106, "Motion",
     "This movement's destination does not currently exist. Restore it by dragging objects or "
     "undoing steps before moving.",
     0, false},
    {107, "Motion",
     "Nothing will move now, because this button's points are already at their destinations.", 0,
     false},
    {105, "Reflect",
     "You must construct and mark a mirror (line, ray, or segment) before reflecting objects.", 0,
     false},
    {111, "Cannot Rotate", "Rotation by a zero angle has no effect. Please use a different angle.",
     0, false},
    {112, "Cannot Dilate",
     "Dilation by a zero ratio dilates all objects to a point. Please use a different ratio.", 0,
     false},
    {113, "Cannot Dilate",
     "Dilation by an infinite ratio cannot be done. Please use a different ratio.", 0, false},
    {114, "Undefined Angle",
     "The marked angle is currently undefined. Do you want to construct the image anyway, in case "
     "it exists in the future?",
     0, false},
    {115, "Undefined Scale Factor",
     "The marked scale factor is currently undefined. Do you want to construct the dilated image "
     "anyway, in case it exists in the future?",
     0, false},
    {116, "Center Doesn't Exist",
     "The marked center point does not currently exist. Do you want to construct the image anyway, "
     "in case it exists in the future?",
     3, false},
    {117, "Undefined Distance",
     "The marked distance measurement does not currently exist. Do you want to construct the "
     "translated image anyway, in case it exists in the future?",
     0, false},
    {118, "Undefined Vector",
     "The marked vector does not currently exist. Do you want to construct the translated image "
     "anyway, in case it exists in the future?",
     0, false},
    {119, "Mirror Doesn't Exist",
     "The mirror does not currently exist. Do you want to construct the reflected image anyway, in "
     "case it exists in the future?",
     0, false},
    {120, "Transforming Center Only",
     "Only the marked center point is selected. The center cannot be rotated or dilated about "
     "itself.",
     0, false},
    {121, "Reflecting Mirror Only",
     "Only the marked mirror is selected. The mirror cannot be reflected across itself.", 0, false},
    {205, "Duplicate Name",
     "That name is already used by another custom tool. Please choose a unique name.", 0, false},
    {122, "Merged Text",
     "You cannot edit merged text. Do you want to split this merged text into the parts which make "
     "it up?",
     0, false},
    {123, "Merged Text",
     "You cannot edit text while it's merged to a point. Do you want to split this text from its "
     "point?",
     0, false},
    {124, "Merged Text",
     "This merged text was created with a custom template. You can edit its parts by splitting "
     "them apart, but splitting into parts will lose the custom template. Do you want to split "
     "this text into the parts which make it up?",
     0, false},
    {125, "Merged Text",
     "This merged text was created with a custom template, which will be lost when split apart. Do "
     "you want to split this text anyway?",
     0, false},
    {126, "Units Warning",
     "Changing a calculation's dimension may affect existing objects that depend on the dimension "
     "of the result.",
     0, true},
    {127, "New Coordinate System",
     "You already have a coordinate system. Do you really want to construct a new one?", 0, false},
    {128, "New Coordinate System",
     "You already have a coordinate system. Do you really want to construct a new one? Click Yes "
     "to create a new coordinate system, or No to show the existing one.",
     0, false},
    {129, "Text Tool",
     "Coordinate and equation text is determined by the measured object, and cannot be edited.", 0,
     false},
    {400, "Broken Link", "This button links to a page that is missing from this document.", 0,
     false},
    {404, "Broken Link",
     "Your changes will remove a page referred to by one or more Link buttons. These buttons will "
     "no longer work. Do you really want to make the changes?",
     0, false},
    {405, "Pages Removed",
     "Your changes will permanently remove one or more pages from this document. Removed pages "
     "cannot be retrieved. Do you really want to make this change?",
     0, false},
    {403, "Link Failed", "That URL cannot be opened in a browser.", 0, false},
    {33, "Document Problem", "That document is not a Korvelane document.", 0, false},
    {34, "Document Problem",
     "That document comes from a different version of Korvelane and cannot be read.", 0, false},
    {35, "Document Problem", "That document appears to be damaged, and cannot be opened.", 0,
     false},
    {40, "Document Problem", "That document contains no sketches.", 0, false},
    {1, "Imported Document",
     "This document was created by a previous version of Korvelane and will open as a copy.", 0,
     true},
    {9, "Document Notice",
     "This document was created by a different version of Korvelane, and contains objects that are "
     "not recognized by this version. The document will open as a copy, without these objects.",
     0, true},
    {29, "Document Problem",
     "The document name is invalid. Please make sure the document exists and has a valid name.", 0,
     false},
    {37, "Document Problem",
     "That document was created by Version 1 or Version 2 of Korvelane. Please open and re-save it "
     "with Korvelane Version 3 before opening it with this version of Korvelane.",
     0, false},
    {38, "Document Problem",
     "Scripts from earlier versions of Korvelane cannot be opened in this version. Please re-save "
     "the script as a sketch in the earlier version and open the sketch instead.",
     0, false},
    {19, "Document Problem",
     "Changes cannot be saved to that document because the document or disk is locked. Please "
     "unlock it, or choose Save As to save changes to a different location.",
     0, false},
    {10, "Document Notice",
     "Not all of the objects in this document could be saved to that file format. To avoid losing "
     "work, please resave this document normally as well.",
     0, true},
    {13, "Tessiva",
     "Your sketch has been successfully converted to Tessiva format.\n\nDo you want to preview the "
     "result in your browser?",
     0, true},
    {14, "Tessiva",
     "Some objects in this sketch are not supported by this version of Tessiva, and will not "
     "appear in your applet. (These objects have been selected.)\n\nDo you want to preview the "
     "result in your browser?",
     46, true},
    {15, "Tessiva",
     "Be sure to move your HTML document to a folder containing a valid jkr folder before testing "
     "it in your browser.",
     45, true},
    {16, "Tessiva",
     "Some objects in this sketch are not supported by this version of Tessiva, and will not "
     "appear in your applet. Also, be sure to move your HTML document to a folder containing the "
     "jkr folder before testing it in a browser.",
     45, true},
    {11, "Document Notice",
     "Some portions of this document could not be opened. The document was probably created with a "
     "later version of Korvelane. The document will open as a copy.",
     0, true},
    {6, "Document Notice",
     "Another document is already open with this title. This document will open as a copy.", 0,
     true},
    {7, "Document Notice",
     "This document comes from an older version of Korvelane that cannot read documents created by "
     "this version. It will open as a copy.",
     0, true},
    {8, "Document Notice",
     "This document may contain contents that will be lost on conversion to Palvoria format. Be "
     "sure to also save as a Korvelane document in order to avoid losing these contents.",
     0, true},
    {132, "Derivatives",
     "One or more of your derivatives are too complex to differentiate exactly. Such functions "
     "will be defined as approximate derivatives, instead.",
     0, true},
    {133, "Derivatives",
     "One or more of your derivatives appears to be undefined. Such functions will be defined as "
     "approximate derivatives, instead.",
     0, true},
    {134, "Derivatives",
     "Differentiation was interrupted. One or more of your derivatives will be defined as "
     "approximate derivatives, instead.",
     0, true},
    {135, "Derivatives",
     "That function is the derivative of another function and cannot be edited directly. To change "
     "it, edit the function it differentiates.",
     0, false},
    {136, "Error", "The selected objects cannot be dragged.", 0, false},
    {137, "Restart Needed",
     "You must quit and restart Korvelane for your changed screen resolution to take effect.", 0,
     true},
    {138, "Restart Needed",
     "You must quit and restart Korvelane for your changed math symbol font to take effect.", 0,
     true},
    {142, "Fixed Unit Length",
     "You cannot rescale that axis because its was defined by a specific unit length. Change the "
     "objects that define the coordinate system to change its unit length.",
     0, false},
    {406, "Link Failed",
     "A figdoc:// URL cannot be opened until after the document has been saved to establish a base "
     "location.",
     0, false},
    {143, "Trigonometric Functions",
     "Trig function angles repeat every 2pi units in radians, or every 360 units in degrees. Would "
     "you like to switch your preferred angle units from degrees to radians?\n\n(You can also "
     "switch units yourself using Preferences.)",
     0, true},
    {4, "Document Notice",
     "This document contains some supplemental information that cannot be read by this version of "
     "Korvelane. It will open as a copy.",
     0, true},
    {12, "Document Notice",
     "This document contains components (tools, pages, etc.) that cannot be saved to this file "
     "format. These components will not be available when this file is reopened.",
     0, true},
    {139, "Error",
     "Korvelane requires a math symbol font, but the specified symbol font was not found on this "
     "computer. Please identify a font to use as the math symbol font.",
     0, true},
    {140, "Error",
     "The math symbol font specified in preferences doesn't appear to be a valid symbol font. Do "
     "you want to use Preferences to identify a different font to use as the math symbol font?",
     0, true},
    {144, "Missing Destination Images",
     "Before iterating, construct destination points that depend on selected points to define "
     "their first iterated images.",
     0, false},
    {145, "Missing Destination Images",
     "Before iterating, calculate destination values that depend on selected values to define "
     "their first iterated images.",
     0, false},
    {146, "Missing Destination Images",
     "Before iterating, create destination points and values that depend on selected pre-images to "
     "define their first iterated images.",
     0, false},
    {147, "Conflicting Pre-Images",
     "You cannot iterate points constructed on objects while also iterating those objects. (These "
     "points will not appear as pre-images.)",
     0, true},
    {148, "Presentation",
     "Link action buttons can only be presented at the end of a sequential presentation.", 0,
     false},
    {149, "Presentation", "Links to URLs cannot be presented by a presentation button.", 0, false},
    {408, "Help Not Found",
     "Please locate or reinstall your help directory (from the Korvelane CD) before accessing "
     "help.",
     0, false},
    {414, "Printing Problem", "Korvelane was unable to print this document.", 0, false},
    {415, "Printing Problem", "This sketch contains no printable objects.", 0, false},
    {202, "Step-By-Step Warning",
     "This step cannot be constructed, because the objects on which it depends are not distinct. "
     "(Applying the tool to selections that do not depend on each other will produce distinct "
     "objects.)",
     0, false},
    {150, "Custom Tools",
     "Changes to Tool Folder tools will not be saved when you exit Korvelane. \r\n\r\nTo save such "
     "changes, open the document and edit it directly; or copy the edited tool into an open "
     "document using Document Options.",
     0, true},
    {413, "Plot Table Data", "That table's columns do not contain plottable numeric data.", 0,
     false},
    {151, "Step-By-Step Warning",
     "Deleting the selection will stop stepping your custom tool, since that tool's construction "
     "depends on objects in this sketch.\r\n\r\nAre you sure you want to delete?",
     0, false},
    {152, "Step-By-Step Warning",
     "That object does not currently exist, and objects in later steps that depend on it may not "
     "exist as well.\r\n\r\nDragging objects in your sketch may bring their non-existing "
     "dependents back into existence.",
     0, true},
};

// Checks each row twice over: code and help item directly in the table, then title, text, code and
// notice flag as they come out of AlertShow. A row that is right in the table but shown wrongly
// therefore still fails.
TEST(Alerts, EveryRowShowsItsTitleTextHelpAndNoticeFlag) {
    // This has to be an ASSERT: the loop runs to kAlertTableSize and indexes kRows with it, so
    // with a shorter kRows it would read past the end of the array.
    ASSERT_EQ(std::size(kRows), size_t(kAlertTableSize));
    std::set<int> codes;
    for (int i = 0; i < kAlertTableSize; ++i) {
        const Row& row = kRows[i];
        // All rows go through the same expectations, so without the code in the trace a failure
        // would not tell which alert it belongs to.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(AlertTable[i].code, row.code); // the table keeps its order
        // Compared in the table itself, since the loop takes no help item from the recorded
        // prompt.
        EXPECT_EQ(AlertTable[i].helpItem, row.help);
        codes.insert(row.code);
        // Throws away prompts recorded earlier, by another test for instance, so that the size
        // check below counts just the one from this call.
        PortTakeRecordedPrompts();
        // 1 means that an alert was shown; the silent codes in the last test return 0 instead.
        EXPECT_EQ(AlertShow(row.code, 0), 1);
        auto log = PortTakeRecordedPrompts();
        // Another ASSERT, because log[0] is read next and would not exist in an empty log. Two
        // entries are a failure too: one call must show one alert.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].kind, PortRecordedPrompt::Alert);
        // The recorded texts are in code page 1252 and the expected ones in UTF-8. For plain ASCII
        // the two are the same bytes, so the conversion matters from the first accented letter or
        // typographic quote on.
        EXPECT_EQ(Cp1252ToUtf8(log[0].title), row.title);
        EXPECT_EQ(Cp1252ToUtf8(log[0].text), row.text);
        // Shows that the prompt was recorded under the code that was asked for. The code alone
        // does not prove that the row was found, since an unknown code is recorded unchanged with
        // a general text; the title and text checks above cover that.
        EXPECT_EQ(log[0].code, row.code);
        EXPECT_EQ(log[0].notice, row.notice);
        // Item 0 stands for no help, so it is not looked up. For code 14 the lookup uses item 46.
        if (row.help) {
            // The loaded address has to fit in here together with its terminating zero, as it is
            // read back as a C string.
            char help[256];
            EXPECT_GT(PortLoadListString(21, row.help, help), 0);
            // Searching backwards from position 0 can match at the very start only, so the result
            // is 0 if the address begins with the prefix and npos otherwise, even when the prefix
            // occurs further on. The loaded string is printed on failure.
            EXPECT_EQ(std::string(help).rfind("help://", 0), 0u) << help;
        }
    }
    // A set keeps one copy of equal codes, so a duplicate makes it smaller than the table: 110,
    // 109, 110 would leave 2 entries for 3 rows. Since the loop also compares the codes pairwise,
    // this covers AlertTable as well as kRows.
    EXPECT_EQ(codes.size(), size_t(kAlertTableSize));
}

// Asks five questions in a row, of which three reach the user. The sequence is one chain: each
// question finds the answer queue as the ones before it left it, so moving or adding a call
// changes what the later ones return.
TEST(Alerts, QuestionsUseTheRowsTextsAndTheChosenButtons) {
    PortTakeRecordedPrompts();
    // One answer serves one question. This yes is used up by the first AlertAsk, which is what
    // leaves the queue empty for the second.
    PortQueueAnswer(true);
    EXPECT_TRUE(AlertAsk(AlertNewCoordSystem, 0, 0));
    EXPECT_FALSE(AlertAsk(AlertPagesRemoved, 1, 0)); // queue empty: answered no
    // Code 0 asks nothing and counts as yes, whereas code 104 in the next call asks nothing and
    // counts as no. Neither appears in the log.
    EXPECT_TRUE(AlertAsk(0, 0, 0));
    EXPECT_FALSE(AlertAsk(104, 0, 0));
    // Queued only now, because the question about removed pages has to find an empty queue.
    PortQueueAnswer(true);
    // A code without a row is still asked, with the general error text, and the user's answer is
    // passed back like that of a known question.
    EXPECT_TRUE(AlertAsk(999, 1, 1));
    auto log = PortTakeRecordedPrompts();
    // Five calls leave three prompts: log[0] is the coordinate system, log[1] the removed pages
    // and log[2] code 999. The ASSERT protects the indexing below.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].title, "New Coordinate System");
    // The whole text is compared because two rows start with these same sentences: code 127 ends
    // here, while code 128 goes on to explain Yes and No. A mix-up of the two would pass a check
    // of the title or of the beginning.
    EXPECT_EQ(log[0].text,
              "You already have a coordinate system. Do you really want to construct a new one?");
    // The button value recorded for the call whose second argument is 0; the removed-pages
    // question, called with 1, is recorded with 3. A mix-up of the two button sets would show up
    // here.
    EXPECT_EQ(log[0].buttons, 12);
    EXPECT_EQ(log[1].title, "Pages Removed");
    EXPECT_EQ(log[1].buttons, 3);
    EXPECT_EQ(log[2].title, "Error");
    EXPECT_EQ(log[2].text, "That operation could not complete because an error occurred.");
    // The text falls back to the general one but the code does not, so the log still tells which
    // code was asked for.
    EXPECT_EQ(log[2].code, 999);
}

// Separates two kinds of code without a normal alert: 0 and 104 show nothing and return 0, while
// 999 and 36 have no row and show a general error.
TEST(Alerts, SilentAndUnknownCodes) {
    PortTakeRecordedPrompts();
    EXPECT_EQ(AlertShow(0, 0), 0);
    EXPECT_EQ(AlertShow(104, 0), 0);
    EXPECT_EQ(AlertShow(999, 0), 1);
    // Called with 1 as second argument, unlike the call before, yet the title, text and notice
    // flag checked below must be the same for both.
    EXPECT_EQ(AlertShow(36, 1), 1);
    auto log = PortTakeRecordedPrompts();
    // Four calls but two prompts, which proves that 0 and 104 stayed silent instead of merely
    // returning 0.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& p : log) {
        EXPECT_EQ(p.title, "Error");
        EXPECT_EQ(p.text, "That operation could not complete because an error occurred.");
        // The general error must not be recorded as a notice, whichever unknown code caused it.
        EXPECT_FALSE(p.notice);
    }
    // Confirms that 36 really has no row, although 33, 34, 35, 37 and 38 around it do. If a row
    // were added for 36, the general text expected above would no longer apply and another unused
    // code would be needed.
    EXPECT_EQ(AlertFind(36), nullptr);
    // Once the calls have returned, no alert may still count as open.
    EXPECT_FALSE(PortAlertShowing());
}

} // namespace
