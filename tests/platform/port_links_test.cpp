// The addresses links open: classes, the files they name, and what the desktop is handed.
#include "engine/core/alert.h"
#include "engine/core/port.h"
#include "engine/interaction/motion/link_address.h"
#include "platform/qt/port_links.h"
#include "platform/qt/unattended.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <string>

namespace {

// Each address is classified and then resolved against the document's folder or the program's. The
// cases cover a missing scheme, a scheme in mixed case, spaces in file names and a ".." that has
// to be folded away.
TEST(PortLinks, AddressesAndTheFilesTheyName) {
    const char* doc = "/home/ann/My Sketches/";
    const char* app = "/opt/korvelane/";
    struct Case {
        const char* text;
        int cls;
        const char* url;  // the whole address, or null when only the file is checked
        const char* file; // the local file it names, or null for none
    } cases[] = {
        {"www.example.org/index.html", LinkNoScheme, "http://www.example.org/index.html", nullptr},
        {"https://example.org/?q=1", LinkOtherScheme, "https://example.org/?q=1", nullptr},
        {"mailto:ann@example.org", LinkOtherScheme, "mailto:ann@example.org", nullptr},
        {"figapp://samples/a b.krv", LinkProgram, nullptr, "/opt/korvelane/samples/a b.krv"},
        {"FigDoc://notes/../Notes 1.htm", LinkDocument, nullptr,
         "/home/ann/My Sketches/Notes 1.htm"},
        {"help://hHome.htm", LinkHelp, nullptr, "/opt/korvelane/Korvelane Help/hHome.htm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinkClassify(c.text, nullptr), c.cls) << c.text;
        // Starting from -1 shows that the call itself sets the zero.
        int status = -1;
        const std::string url = PortLinkAddress(c.text, doc, app, &status);
        EXPECT_EQ(status, 0) << c.text;
        if (c.url) {
            EXPECT_EQ(url, c.url);
        }
        const QUrl q(QString::fromStdString(url));
        if (c.file) {
            EXPECT_TRUE(q.isLocalFile()) << url;
            // QUrl undoes the escapes, so a space in the path compares as a space however the
            // address spells it.
            EXPECT_EQ(q.toLocalFile().toStdString(), c.file) << url;
        } else {
            EXPECT_FALSE(q.isLocalFile()) << url;
        }
    }
    int status = 0;
    // Without a document folder there is nothing to resolve against: the address comes back empty
    // and the status names the alert.
    EXPECT_TRUE(PortLinkAddress("figdoc://x.htm", nullptr, app, &status).empty());
    EXPECT_EQ(status, AlertDocUrlUnsaved);
}

TEST(PortLinks, OnlyWebMailAndOwnAddressesOpenWithoutAsking) {
    // The test relies on prompts and opened addresses being recorded instead of reaching the
    // desktop, so it stops here otherwise.
    ASSERT_TRUE(PortIsUnattended());
    // Taking a list empties it, which clears whatever earlier tests left in both.
    PortTakeOpenedUrls();
    PortTakeRecordedPrompts();
    EXPECT_EQ(PortOpenUrl("http://example.org"), 0);
    EXPECT_TRUE(PortTakeRecordedPrompts().empty()) << "a web address opens at once";
    EXPECT_EQ(PortTakeOpenedUrls(), std::vector<std::string>{"http://example.org"});

    // The answer has to be queued before the address is opened, as the question is asked during
    // that call.
    PortQueueAnswer(false);
    // Declining is no error: the status is still 0, and only the empty list of opened addresses
    // shows the refusal.
    EXPECT_EQ(PortOpenUrl("file:///etc/passwd"), 0);
    auto asked = PortTakeRecordedPrompts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PortRecordedPrompt::Question);
    EXPECT_NE(asked[0].text.find("file:///etc/passwd"), std::string::npos) << asked[0].text;
    EXPECT_TRUE(PortTakeOpenedUrls().empty()) << "declined: nothing opened";

    PortQueueAnswer(true);
    EXPECT_EQ(PortOpenUrl("smb://server/share"), 0);
    EXPECT_EQ(PortTakeRecordedPrompts().size(), 1u);
    EXPECT_EQ(PortTakeOpenedUrls(), std::vector<std::string>{"smb://server/share"});
    EXPECT_NE(PortUrlOpener(), nullptr) << "start-up installs the desktop's opener";
}

} // namespace
