// The tool-folder scan: one directory entry per idle pass, so that a large folder does not
// delay start-up. Tool documents and symbolic links to them are handed to the engine; a link
// keeps its own name, as a shortcut would.
#include "engine/core/idle.h"
#include "engine/core/port.h"
#include "engine/interaction/tools/tool_menu.h"

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ScanTask {
    IdleTask task;
    bool started = false;
    std::vector<fs::path> entries;
    size_t next = 0;
};
ScanTask gScan;

bool EndsWithKrv(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".krv";
}

// The folder: beside the program, else the name against the current directory (an absolute
// name stays as it is). A folder that is a symbolic link is followed.
bool FindFolder(fs::path* folder) {
    char name[1024];
    PortGetToolFolder(name);
    if (!*name) return false;
    std::error_code ec;
    fs::path given(name);
    std::vector<fs::path> tries;
    if (given.is_relative() && QCoreApplication::instance())
        tries.push_back(fs::path(QCoreApplication::applicationDirPath().toStdString()) / given);
    tries.push_back(fs::absolute(given, ec));
    for (const fs::path& p : tries) {
        if (fs::is_directory(p, ec)) {
            *folder = p;
            return true;
        }
    }
    return false;
}

void HandOver(const fs::path& entry) {
    std::error_code ec;
    std::string name = entry.filename().string();
    if (!EndsWithKrv(name)) return;
    // Only documents: a folder named like one is not handed over.
    fs::path target = fs::is_symlink(entry, ec) ? fs::canonical(entry, ec) : entry;
    if (ec || !fs::is_regular_file(target, ec)) return;
    ToolFolderLoad(target.string().c_str(), name.c_str());
}

int PortToolFolderStep(IdleTask*, int finish) {
    if (!gScan.started) {
        gScan.started = true;
        fs::path folder;
        if (!FindFolder(&folder)) return 0;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            gScan.entries.push_back(it->path());
        std::sort(gScan.entries.begin(), gScan.entries.end());
    }
    do {
        if (gScan.next >= gScan.entries.size()) {
            gScan.entries.clear();
            return 0;
        }
        HandOver(gScan.entries[gScan.next++]);
    } while (finish);
    return gScan.next < gScan.entries.size() ? 1 : 0;
}

} // namespace

void PortScanToolFolder() {
    IdleTaskRemove(&gScan.task);
    gScan.started = false;
    gScan.entries.clear();
    gScan.next = 0;
    IdleTaskAdd(&gScan.task, PortToolFolderStep, 2);
}
