/*
 * Turns the text of a link into an address and opens it. PortOpenUrl builds the address from the
 * document's and the program's folders, stops on a bad status or a missing help page, asks the
 * user unless the link may open unasked, and then hands the address on. PortDesktopOpen passes an
 * address to the installed opener, or only records it in unattended mode.
 */
#include "platform/qt/port_links.h"

#include "engine/core/alert.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/link_address.h"
#include "platform/qt/unattended.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <cstring>

namespace {
PortUrlOpenFn gOpener = nullptr;
std::vector<std::string> gOpened;

bool DesktopOpen(const char* url) {
    return QDesktopServices::openUrl(QUrl(QString::fromLocal8Bit(url), QUrl::TolerantMode));
}

std::string ProgramFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    // The folder is returned with exactly one slash added if it lacks one; the root folder already
    // ends in it.
    return QFile::encodeName(dir.endsWith('/') ? dir : dir + '/').toStdString();
}

// "file:///" + a folder that already starts with '/' names the same file: the path is what
// follows the scheme, made local and cleaned.
std::string FileUrl(const std::string& built) {
    std::string path = built.substr(std::strlen("file://"));
    while (path.size() > 1 && path[0] == '/' && path[1] == '/')
        path.erase(0, 1);
    const QString local = QDir::cleanPath(QFile::decodeName(path.c_str()));
    return QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded).toStdString();
}
} // namespace

void PortSetUrlOpener(PortUrlOpenFn opener) { gOpener = opener; }
PortUrlOpenFn PortUrlOpener() { return gOpener; }

bool PortDesktopOpen(const char* url) {
    if (!url || !*url) return false;
    // Comes before the opener, so an unattended run reports success even when no opener is
    // installed.
    if (PortIsUnattended()) {
        gOpened.push_back(url);
        return true;
    }
    return gOpener ? gOpener(url) : false;
}

std::vector<std::string> PortTakeOpenedUrls() {
    std::vector<std::string> out;
    out.swap(gOpened);
    return out;
}

std::string PortLinkAddress(const char* text, const char* documentFolder, const char* programFolder,
                            int* status) {
    int st = 0;
    char* built = LinkBuildUrl(documentFolder, programFolder, text, &st);
    if (status) *status = st;
    if (!built) return {};
    // Copied first, because the built text is ours to free and the result must outlive it.
    std::string out = built;
    MemFree(built);
    // The class is taken from the link text, not from the built address; other classes keep the
    // address as it was built.
    const int cls = LinkClassify(text, nullptr);
    if (cls == LinkProgram || cls == LinkDocument || cls == LinkHelp) out = FileUrl(out);
    return out;
}

int PortOpenUrl(const char* url) {
    if (!url || !*url) return AlertUrlFailed;
    char* folder = CurrentDoc ? PortDocumentFolderPath(CurrentDoc, 1) : nullptr;
    int status = 0;
    const std::string address = PortLinkAddress(url, folder, ProgramFolder().c_str(), &status);
    MemFree(folder);
    if (status) return status;
    // No help is shipped yet: a page that is not there is said as missing help.
    if (LinkClassify(url, nullptr) == LinkHelp &&
        !QFileInfo::exists(QUrl(QString::fromLocal8Bit(address.c_str())).toLocalFile()))
        return AlertHelpMissing;
    if (!LinkOpensWithoutAsking(url)) {
        // A document could otherwise make the desktop run a local program or open any file.
        char title[128] = "", templ[512] = "";
        PortLoadListStringN(9, 133, title, sizeof title);
        PortLoadListStringN(9, 134, templ, sizeof templ);
        std::string text = templ;
        const size_t at = text.find("^A");
        // Only the first ^A is replaced, and by the link as the document gives it, not by the
        // resolved address.
        if (at != std::string::npos) text.replace(at, 2, url);
        // A refusal is the user's choice and not an error, so it returns 0 like a success.
        if (!PortAsk(title, text.c_str(), 12, 0, false)) return 0;
    }
    return PortShellOpen(address.c_str()) ? 0 : AlertUrlFailed;
}

void PortLinksStartup() { PortSetUrlOpener(DesktopOpen); }
