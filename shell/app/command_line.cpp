/*
 * Sorts the program's arguments into options and files, then turns them into start settings.
 * ParseArguments feeds ParseParam in order, since a flag waits in lastFlag_ for the argument right
 * after it. KrvApplyOptions reads the result, so parsing must come first.
 */
#include "shell/app/command_line.h"

namespace {
const char* const kConsuming[] = {"t", "pref", "f"};
constexpr const char* kNoValue = "TRUE";

bool Consumes(const std::string& flag) {
    for (const char* c : kConsuming)
        if (flag == c) return true;
    return false;
}

std::string WithSeparator(std::string path) {
    // An empty path stays empty, which leaves the default in force, instead of becoming the root
    // folder.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}
} // namespace

void CKrvCommandLineInfo::ParseParam(const std::string& param, bool isFlag) {
    if (isFlag) {
        options_[param] = kNoValue;
        lastFlag_ = param;
        return;
    }
    // "-f docs a.krv" leaves one file, a.krv; "-ma a.krv" stores a.krv under "ma" and still opens
    // it.
    if (!lastFlag_.empty()) {
        options_[lastFlag_] = param;
        const bool consumed = Consumes(lastFlag_);
        lastFlag_.clear();
        if (consumed) return;
    }
    files_.push_back(param);
}

void CKrvCommandLineInfo::ParseArguments(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        // A lone "-" counts as a plain argument.
        if (a.size() > 1 && a[0] == '-')
            ParseParam(a.substr(1), true);
        else
            ParseParam(a, false);
    }
}

bool CKrvCommandLineInfo::GetOption(const std::string& name, std::string* value) const {
    auto it = options_.find(name);
    if (it == options_.end()) return false;
    if (value) *value = it->second;
    return true;
}

KrvStartOptions KrvApplyOptions(const CKrvCommandLineInfo& info, const std::string& currentDir) {
    KrvStartOptions o;
    o.maximizeMain = info.GetOption("ma", nullptr);
    o.maximizeDocs = info.GetOption("md", nullptr);
    std::string v;
    // A path option given no value sets nothing: "TRUE" names no folder the user meant.
    // (A folder really called TRUE can still be given as ./TRUE.)
    if (info.GetOption("t", &v) && v != kNoValue) o.toolFolder = WithSeparator(v);
    // "my.prefs" started from /work becomes /work/my.prefs; a path beginning with '/' is kept.
    if (info.GetOption("pref", &v) && v != kNoValue && !v.empty())
        o.prefsPath = v[0] == '/' ? v : WithSeparator(currentDir) + v;
    if (info.GetOption("f", &v) && v != kNoValue) o.firstFolder = WithSeparator(v);
    o.files = info.Files();
    return o;
}
