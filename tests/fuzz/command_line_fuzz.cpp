// The command line: any arguments give start options whose paths are complete and whose files
// are only the plain arguments.
#include "shell/app/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    CKrvCommandLineInfo info;
    info.ParseArguments(args);
    if (info.Files().size() > args.size()) std::abort();
    const KrvStartOptions o = KrvApplyOptions(info, "/home/user");
    if (!o.toolFolder.empty() && o.toolFolder.back() != '/') std::abort();
    if (!o.firstFolder.empty() && o.firstFolder.back() != '/') std::abort();
    if (!o.prefsPath.empty() && o.prefsPath.front() != '/') std::abort();
    return 0;
}
