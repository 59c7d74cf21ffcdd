#pragma once
// Helpers shared by the stream, sink, preferences and font-file tests.
#include "engine/core/stream.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A fresh folder for one test's files, removed afterwards.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        const char* base = std::getenv("KRV_TEST_OUTPUT");
        std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string templ = (root / "streamsXXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        path = mkdtemp(buf.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Appends a little-endian chunk {length, tag, data} without padding.
inline void AppendChunk(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& data,
                        bool pad = false) {
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(data.size()));
    put(tag);
    out.insert(out.end(), data.begin(), data.end());
    if (pad && (data.size() & 1)) out.push_back(0);
}

// A memory stream for one test, empty or holding a copy of the bytes.
struct MemStream {
    StreamHandle h = 0;
    MemStream() { EXPECT_EQ(StreamOpenMemory(0, &h), 0); }
    explicit MemStream(const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(StreamOpenCopy(bytes.data(), uint32_t(bytes.size()), &h), 0);
    }
    ~MemStream() {
        StreamClose(h, nullptr);
        StreamDisposeMemory(h);
    }
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;
    // Everything the stream holds; the position stays where it was.
    std::vector<uint8_t> Bytes() {
        uint32_t size = 0;
        StreamSize(h, &size);
        std::vector<uint8_t> out(size);
        uint32_t len = 0;
        StreamReadAll(h, out.data(), size, &len);
        return out;
    }
};

// Keeps the stream table for one test.
struct StreamTableScope {
    StreamTableScope() { StreamTableCreate(); }
    ~StreamTableScope() { FileSetFaultHook(nullptr); }
};
