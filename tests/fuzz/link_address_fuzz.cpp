// Link addresses stored in documents (URL buttons): any text, with any folders, gives an
// address and one of the statuses the opener knows, never a read past its text.
#include "engine/core/status.h"
#include "platform/qt/port_links.h"
#include "tests/support/engine_env.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size > (1u << 16)) return 0;
    // Three texts, NUL-separated: the link, the document's folder, the program's folder.
    std::string parts[3];
    int k = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && k < 2)
            ++k;
        else if (data[i] != 0)
            parts[k] += char(data[i]);
    }
    int status = -1;
    const std::string address = PortLinkAddress(
        parts[0].c_str(), parts[1].empty() ? nullptr : parts[1].c_str(), parts[2].c_str(), &status);
    if (status != StatusOk && status != 406 && status != StatusNoMemory) std::abort();
    if (status == StatusOk && address.find('\0') != std::string::npos) std::abort();
    return 0;
}
