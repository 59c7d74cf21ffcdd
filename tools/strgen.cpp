// Compiles the string-list text files (resources/strings/listNN.txt) into a C++ table.
//
// Each non-blank line that is not a comment ('#') reads:   item "text"
// The text is UTF-8 with C escapes (\" \\ \n \r \t \xNN); it is stored in the engine's
// single-byte code page (Windows-1252). \xNN gives a raw byte, unchanged.
#include "engine/core/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ToCp1252(unsigned cp, unsigned char& out) { return UnicodeToCp1252(cp, out); }

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
    std::cerr << file << ":" << line << ": " << why << "\n";
    std::exit(1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ParseText(const std::string& s, size_t pos, const std::string& file, int line) {
    std::string out;
    if (pos >= s.size() || s[pos] != '"') Fail(file, line, "expected a quoted text");
    ++pos;
    while (true) {
        if (pos >= s.size()) Fail(file, line, "unterminated text");
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c == '"') {
            ++pos;
            break;
        }
        if (c == '\\') {
            if (pos + 1 >= s.size()) Fail(file, line, "bad escape");
            char e = s[pos + 1];
            pos += 2;
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                int h1 = pos < s.size() ? HexDigit(s[pos]) : -1;
                int h2 = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
                if (h1 < 0 || h2 < 0) Fail(file, line, "\\x needs two hex digits");
                out += static_cast<char>(h1 * 16 + h2);
                pos += 2;
                break;
            }
            default:
                Fail(file, line, std::string("unknown escape \\") + e);
            }
            continue;
        }
        unsigned cp = 0;
        int extra = 0;
        if (c < 0x80)
            cp = c;
        else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else
            Fail(file, line, "invalid UTF-8");
        ++pos;
        for (int i = 0; i < extra; ++i, ++pos) {
            if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80)
                Fail(file, line, "invalid UTF-8");
            cp = (cp << 6) | (static_cast<unsigned char>(s[pos]) & 0x3F);
        }
        unsigned char b;
        if (!ToCp1252(cp, b)) Fail(file, line, "character not in Windows-1252 (use \\xNN)");
        out += static_cast<char>(b);
    }
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r'))
        ++pos;
    if (pos < s.size() && s[pos] != '#') Fail(file, line, "text after the closing quote");
    return out;
}

std::string CLiteral(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: krv_strgen output.cpp listNN.txt...\n";
        return 2;
    }
    std::map<int, std::map<int, std::string>> lists;
    for (int a = 2; a < argc; ++a) {
        std::string path = argv[a];
        size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        int list = -1;
        if (std::sscanf(name.c_str(), "list%d.txt", &list) != 1 || list < 0 || list > 23)
            Fail(path, 0, "file name must be listNN.txt with NN in 0..23");
        std::ifstream in(path);
        if (!in) Fail(path, 0, "cannot read");
        std::string s;
        int line = 0;
        auto& items = lists[list];
        while (std::getline(in, s)) {
            ++line;
            size_t pos = s.find_first_not_of(" \t\r");
            if (pos == std::string::npos || s[pos] == '#') continue;
            size_t end = pos;
            while (end < s.size() && s[end] >= '0' && s[end] <= '9')
                ++end;
            if (end == pos) Fail(path, line, "expected an item number");
            int item = std::atoi(s.substr(pos, end - pos).c_str());
            while (end < s.size() && (s[end] == ' ' || s[end] == '\t'))
                ++end;
            if (items.count(item)) Fail(path, line, "item given twice");
            items[item] = ParseText(s, end, path, line);
        }
    }
    std::ostringstream out;
    out << "// Generated by krv_strgen from resources/strings. Do not edit.\n"
        << "#include \"platform/qt/string_lists_data.h\"\n\n";
    for (auto& [list, items] : lists) {
        if (items.empty()) continue;
        int count = items.rbegin()->first + 1;
        out << "static const char* const kList" << list << "[" << count << "] = {\n";
        for (int i = 0; i < count; ++i) {
            auto it = items.find(i);
            out << "    " << (it == items.end() ? "nullptr" : CLiteral(it->second)) << ",\n";
        }
        out << "};\n";
    }
    out << "\nconst KrvStringListData kKrvStringListData[24] = {\n";
    for (int list = 0; list < 24; ++list) {
        auto it = lists.find(list);
        if (it == lists.end() || it->second.empty())
            out << "    {0, nullptr},\n";
        else
            out << "    {" << it->second.rbegin()->first + 1 << ", kList" << list << "},\n";
    }
    out << "};\n";
    std::string text = out.str();
    std::ofstream f(argv[1]);
    f << text;
    return f ? 0 : 1;
}
