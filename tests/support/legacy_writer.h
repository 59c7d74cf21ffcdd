/*
 * Turns a sketch described in plain structs into the bytes of a file. Write sends the header, then
 * for each object a fixed-size record, its data and its parent positions, through buffers that
 * know the byte order. The data comes from a callback stored in the object and run at writing
 * time, so one Sketch can be written in both orders. Offsets are kept by hand: a field added or
 * widened moves the later ones unless padding takes it up.
 */
#pragma once
// Test-only writer of older sketch files. No real files of the older versions exist, so the
// reader is checked against small files written from their layouts, in either byte order:
// native ("KRVk", little-endian, 116-byte records) or big-endian (no magic, 136-byte records
// placed as their conversion templates read them).
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace legacy_fixture {

using Bytes = std::vector<uint8_t>;

// Appends fields in the file's byte order.
struct Out {
    bool big = false;
    Bytes b;

    void u8(unsigned v) { b.push_back(uint8_t(v)); }
    void u16(unsigned v) {
        if (big) {
            u8(v >> 8);
            u8(v);
        } else {
            u8(v);
            u8(v >> 8);
        }
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(big ? v >> (24 - 8 * i) : v >> (8 * i));
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            u8(unsigned(big ? v >> (56 - 8 * i) : v >> (8 * i)));
    }
    // A coordinate pair: big-endian files store it vertical first, as one 32-bit value.
    void pair(int x, int y) {
        // pair(3, 5) gives 00 05 00 03 in big-endian files and 03 00 05 00 in native ones. A
        // negative coordinate keeps its low 16 bits, so -1 is FF FF.
        if (big) {
            u16(unsigned(y));
            u16(unsigned(x));
        } else {
            u16(unsigned(x));
            u16(unsigned(y));
        }
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    // A length byte and the characters, in a field of `field` bytes (0: as long as the text).
    void counted(const std::string& s, size_t field = 0) {
        // The length byte is not part of `field`: 5 characters in a field of 33 take 1 + 5 + 28
        // bytes. A longer text is written whole, so callers cut it first.
        u8(unsigned(s.size()));
        text(s);
        if (field > s.size()) zeros(field - s.size());
    }
    // A 32-bit float as two calculation code words, in the order the file keeps them.
    std::vector<uint16_t> floatWords(float f) const {
        // 1.0 is 0x3F800000, so the words are 3F80, 0000 in big-endian files and 0000, 3F80 in
        // native ones. Written in turn with u16, they give the same bytes as f32.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return big ? std::vector<uint16_t>{uint16_t(v >> 16), uint16_t(v)}
                   : std::vector<uint16_t>{uint16_t(v), uint16_t(v >> 16)};
    }
    // Distances of calculation texts are in 1/72 inch in big-endian files, 1/96 in native ones.
    float inchParts(double inches) const { return float(inches * (big ? 72 : 96)); }
    // Text sizes of native files are stored in 3/4 of a point.
    unsigned storedSize(unsigned points) const { return big ? points : points * 3 / 4; }
};

using DataFn = std::function<void(Out&)>;

// One object as the older files describe it. Most fields are wider here than in the file and lose
// their upper bits when the record is written, so values must fit the stored size.
struct Object {
    int oldType = 3, oldClass = 1, oldProduction = 0;
    int colour = 0, trace = 0, hidden = 0, lineCode = 0, labelShown = 0, labelFlag = 0;
    int noLabel = 0;
    int c1x = 0, c1y = 0, c2x = 0, c2y = 0;
    float f0 = 0, f1 = 0;
    unsigned styleFlags = 0, font = 1, points = 12;
    std::string label, name;
    DataFn data;
    std::vector<uint16_t> parents; // 1-based positions, 0xFFFF none
    bool endRecord = false;        // a record of class 255
};

struct Sketch {
    int version = 12;
    int left = 10, top = 20, width = 640, height = 480;
    unsigned anglePrecision = 1, distancePrecision = 2, otherPrecision = 3;
    unsigned angleUnit = 0, distanceUnit = 0; // file codes: degrees / inches
    unsigned snap = 0, gridHidden = 0;
    std::vector<Object> objects;
    // Zero or more goes into the header as given, even when it disagrees with the objects that
    // follow. 64 bits leave room for every 32-bit count beside the negative mark.
    int64_t count = -1;   // the header's object count; -1: the number of objects
    int headerSize = 326; // native files
    Bytes fontTable;      // native files: after the objects
};

// Fills a zeroed block by offset, so bytes that no line sets stay zero. `total` covers this
// record, its data and its parents.
inline void WriteRecordNative(Out& o, const Object& x, uint32_t total) {
    Bytes r(116, 0);
    auto put16 = [&](int at, unsigned v) {
        r[size_t(at)] = uint8_t(v);
        r[size_t(at) + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    auto putf = [&](int at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(at, v);
    };
    put16(0, unsigned(x.oldType));
    put32(2, total);
    put16(8, unsigned(x.c1x));
    put16(10, unsigned(x.c1y));
    put16(12, unsigned(x.c2x));
    put16(14, unsigned(x.c2y));
    put16(16, unsigned(x.parents.size()));
    putf(18, x.f0);
    put16(22, x.styleFlags);
    put16(24, x.font);
    // Whole-number division drops the fraction: 12 points are stored as 9, 14 as 10.
    put16(26, o.storedSize(x.points));
    r[28] = uint8_t(x.endRecord ? 255 : x.oldClass);
    r[29] = uint8_t(x.colour);
    r[30] = uint8_t(x.oldProduction);
    r[31] = uint8_t(x.labelShown);
    r[32] = uint8_t(x.trace);
    r[33] = uint8_t(x.hidden);
    r[34] = uint8_t(x.lineCode);
    putf(36, x.f1);
    r[40] = uint8_t(x.labelFlag);
    // At most 32 characters from 41 end at 72, leaving byte 73 zero; the name's 38 from 74 end at
    // 111, short of the flag at 115.
    std::memcpy(&r[41], x.label.data(), std::min<size_t>(x.label.size(), 32));
    std::memcpy(&r[74], x.name.data(), std::min<size_t>(x.name.size(), 38));
    r[115] = uint8_t(x.noLabel);
    o.b.insert(o.b.end(), r.begin(), r.end());
}

// Built in a buffer of its own, so that its size is the offset within the record, not within the
// file.
inline void WriteRecordBig(Out& o, const Object& x) {
    Out r{true, {}};
    r.pair(x.c1x, x.c1y);                           // 0
    r.pair(x.c2x, x.c2y);                           // 4
    r.u16(unsigned(x.parents.size()));              // 8
    r.f32(x.f0);                                    // 10
    r.u16(unsigned(x.oldType));                     // 14
    r.u8(x.styleFlags & 0xFF);                      // 16
    r.u8(0);                                        // 17
    r.u16(1);                                       // 18: the font is not used
    r.u16(x.points);                                // 20
    r.zeros(39 - 22);                               // 22
    r.u8(unsigned(x.colour));                       // 39
    r.u8(unsigned(x.oldProduction));                // 40
    r.zeros(2);                                     // 41
    r.u8(x.endRecord ? 255 : unsigned(x.oldClass)); // 43
    r.zeros(2);                                     // 44
    r.u8(unsigned(x.labelShown));                   // 46
    r.u8(unsigned(x.trace));
    r.u8(unsigned(x.hidden));
    r.u8(unsigned(x.lineCode));
    r.u8(0);
    r.u8(0);                              // 51
    r.f32(x.f1);                          // 52
    r.u8(unsigned(x.labelFlag));          // 56
    r.u8(0);                              // 57
    // A length byte and 33 more take 34 bytes, from 58 to 92; the name's 1 + 39 lead on to 132.
    r.counted(x.label.substr(0, 32), 33); // 58
    r.counted(x.name.substr(0, 38), 39);  // 92
    r.zeros(132 - r.b.size());
    r.u16(0);                  // 132
    r.u8(unsigned(x.noLabel)); // 134
    r.u8(0);
    o.b.insert(o.b.end(), r.b.begin(), r.b.end());
}

inline void WriteHeader(Out& o, const Sketch& s, uint32_t count) {
    if (!o.big) {
        o.text("KRVk");
        Out h{false, {}};
        h.u32(count);
        h.u16(unsigned(s.version));
        h.u16(0);
        h.u16(unsigned(s.headerSize));
        h.u16(unsigned(s.left));
        h.u16(unsigned(s.top));
        h.u16(unsigned(s.width));
        h.u16(unsigned(s.height));
        // Pads up to offset 312. The subtraction is unsigned, so the fields before it must not run
        // past that, or the result would wrap to a huge count.
        h.zeros(312 - h.b.size());
        h.u16(s.anglePrecision);
        h.u16(s.distancePrecision);
        h.u16(s.otherPrecision);
        h.u8(s.angleUnit);
        h.u8(s.distanceUnit);
        h.u8(s.snap);
        h.u8(s.gridHidden);
        o.b.insert(o.b.end(), h.b.begin(), h.b.end());
        return;
    }
    o.u32(count);
    // The offsets noted below start after the count, which is already in the outer buffer. The
    // native block above starts right after the magic and includes the count.
    Out h{true, {}};
    h.u16(unsigned(s.version)); // 0
    // The window's rectangle (top-left first, vertical before horizontal), then its origin.
    h.pair(0, 0);                        // 2
    h.pair(s.width + 16, s.height + 16); // 6
    h.zeros(18 - h.b.size());
    h.u8(0);               // 18
    h.u8(1);               // 19: the window keeps its width
    h.pair(s.left, s.top); // 20
    h.zeros(318 - h.b.size());
    h.zeros(3);   // 318
    h.u8(s.snap); // 321
    h.u8(s.gridHidden);
    h.zeros(328 - h.b.size());
    h.u16(s.anglePrecision); // 328
    h.u16(s.distancePrecision);
    h.u16(s.otherPrecision);
    h.u8(s.angleUnit); // 334
    h.u8(s.distanceUnit);
    h.zeros(356 - h.b.size());
    o.b.insert(o.b.end(), h.b.begin(), h.b.end());
}

inline Bytes Write(const Sketch& s, bool big) {
    Out o{big, {}};
    const uint32_t count = s.count >= 0 ? uint32_t(s.count) : uint32_t(s.objects.size());
    WriteHeader(o, s, count);
    for (const Object& x : s.objects) {
        // Data and parents are gathered first because a native record states its total: 12 bytes
        // of point data and two parents give 116 + 12 + 4 = 132. Big-endian records state none.
        Out data{big, {}};
        if (x.data && !x.endRecord) x.data(data);
        Out parents{big, {}};
        for (uint16_t p : x.parents)
            parents.u16(p);
        if (big) {
            WriteRecordBig(o, x);
        } else {
            WriteRecordNative(o, x,
                              x.endRecord ? 0 : uint32_t(116 + data.b.size() + parents.b.size()));
        }
        // An end record closes the list: no data, parents or further objects follow it, though the
        // default header count still includes them.
        if (x.endRecord) break;
        o.b.insert(o.b.end(), data.b.begin(), data.b.end());
        o.b.insert(o.b.end(), parents.b.begin(), parents.b.end());
    }
    if (!big) o.b.insert(o.b.end(), s.fontTable.begin(), s.fontTable.end());
    return o.b;
}

// ---- data records ------------------------------------------------------------------------------

inline DataFn PointRecord(float x, float y, int dx = 0, int dy = 0) {
    return [=](Out& o) {
        o.f32(x);
        o.f32(y);
        o.pair(dx, dy);
    };
}

// form: 0 line, 1 ray, 2 segment.
inline DataFn StraightRecord(int form, double labelT = 0.5, int dx = 0, int dy = 0) {
    return [=](Out& o) {
        o.f64(0);
        o.f64(0);
        o.f64(labelT);
        o.pair(dx, dy);
        o.u8(0);
        o.u8(unsigned(form));
    };
}

inline DataFn CircleRecord(float f0, float f1) {
    return [=](Out& o) {
        o.f32(0);
        o.f32(0);
        o.f32(0);
        o.f32(f0);
        o.f32(f1);
    };
}

// The version must match the Sketch's, since the buffer does not carry it. A count of 3 gives 2 +
// 8 + 24 = 34 bytes above version 10, and 26 up to it, where the two floats are left out.
inline DataFn InteriorRecord(int version, unsigned count, float f0, float f1) {
    return [=](Out& o) {
        o.u16(count);
        if (version > 10) {
            o.f32(f0);
            o.f32(f1);
        }
        for (unsigned i = 0; i < count; ++i) {
            o.f32(0);
            o.f32(0);
        }
    };
}

// `extraWords` and `remainder` matter only in big-endian files. The leading length leaves out its
// own 4 bytes: 5 characters, 2 extra words and a remainder of 3 give 24. A negative remainder
// lowers the stated length without removing bytes.
inline DataFn CaptionRecord(const std::string& text, unsigned extraWords = 0, int remainder = 0) {
    return [=](Out& o) {
        if (!o.big) {
            o.u16(0);
            o.u16(0);
            o.u16(unsigned(text.size()));
            o.text(text);
            return;
        }
        o.u32(uint32_t(int(2 * extraWords + 12 + text.size()) + remainder));
        for (int i = 0; i < 4; ++i)
            o.u16(0);
        o.u16(extraWords);
        for (unsigned i = 0; i < extraWords; ++i)
            o.u16(0);
        o.u16(unsigned(text.size()));
        o.text(text);
        if (remainder > 0) o.zeros(size_t(remainder));
    };
}

// A measurement or calculation text; codes only for calculations (selector 12 and rows whose
// measure is a calculation).
inline DataFn TextRecord(int selector, const std::string& name, bool calculation = false,
                         std::function<std::vector<uint16_t>(const Out&)> codes = {}) {
    return [=](Out& o) {
        o.zeros(4);
        o.u8(unsigned(selector));
        o.zeros(o.big ? 3 : 2);
        // Big-endian names fill fixed fields of 256 and 252 bytes, length bytes included. A native
        // name takes only its own length, then a zero byte and as many zeros as it has characters.
        if (o.big) {
            o.counted(name, 255);
            o.counted("", 251);
        } else {
            o.counted(name);
            o.u8(0);
            o.zeros(name.size());
        }
        o.u8(0);
        if (!calculation) return;
        o.zeros(o.big ? 6 : 5);
        // The callback gets the buffer so that it can choose word order and distance units with
        // floatWords and inchParts.
        const std::vector<uint16_t> c = codes ? codes(o) : std::vector<uint16_t>{};
        o.u16(unsigned(c.size()));
        for (uint16_t w : c)
            o.u16(w);
    };
}

inline DataFn GridRecord() {
    return [](Out& o) { o.zeros(16); };
}

// Big-endian data starts with 4 bytes that state `bytes` and are not counted in it; native data
// has no such prefix.
inline DataFn UnknownRecord(unsigned bytes) {
    return [=](Out& o) {
        if (!o.big) {
            o.zeros(bytes);
            return;
        }
        o.u16(bytes);
        o.u16(0);
        o.zeros(bytes);
    };
}

inline DataFn LocusRecord(unsigned samples, bool fixed) {
    return [=](Out& o) {
        o.u16(0);
        o.u16(samples);
        o.u8(0);
        o.u8(fixed ? 1 : 0);
    };
}

// A table of value sets: one column per source (indexes from 1), values row by row.
inline DataFn TableRecord(std::vector<unsigned> sources, std::vector<std::vector<float>> sets) {
    return [=](Out& o) {
        Out entries{o.big, {}};
        // Sources and values take entries of the same size. Two sources with three sets make 2 + 6
        // = 8 entries: 48 bytes big-endian, 40 native.
        const size_t entry = o.big ? 6 : 5;
        for (unsigned index : sources) {
            entries.u16(index);
            entries.u8(0);
            entries.zeros(entry - 3);
        }
        for (const auto& set : sets)
            for (float v : set) {
                entries.f32(v);
                entries.zeros(entry - 4);
            }
        Out head{o.big, {}};
        head.zeros(4);
        head.u16(unsigned(sources.size()));
        head.u16(unsigned(sets.size()));
        head.zeros(5);
        head.u32(o.big ? 0 : uint32_t(entries.b.size())); // 13
        // The big-endian head is padded to 10 + 32 per source and then takes in the entries, so
        // its length counts them: 74 + 48 = 122 for two sources and three sets. It needs at least
        // one source, as 17 bytes are already written. The native length is just those 17.
        if (o.big) {
            head.zeros(10 + 32 * sources.size() - head.b.size());
            head.b.insert(head.b.end(), entries.b.begin(), entries.b.end());
        }
        o.u32(uint32_t(head.b.size()));
        o.b.insert(o.b.end(), head.b.begin(), head.b.end());
        if (!o.big) o.b.insert(o.b.end(), entries.b.begin(), entries.b.end());
    };
}

struct ButtonTarget {
    uint32_t target, path; // positions
    unsigned direction, speed;
};

// Old actions: 0 move, 1 show, 2 hide, 3 animate, 4 presentation.
inline DataFn ButtonRecord(unsigned action, unsigned byte3, std::vector<ButtonTarget> targets,
                           int rest = 0) {
    return [=](Out& o) {
        const bool animate = action == 3;
        // The length leaves out its own 4 bytes: two animated targets give 10 + 32 = 42. For other
        // actions the targets supply only the count. A negative `rest` lowers the length and
        // removes nothing.
        o.u32(uint32_t(int(10 + (animate ? 16 * targets.size() : 0)) + rest));
        o.u8(action);
        o.u8(0);
        // Byte 3 of the native layout is the count's high byte: a move button's speed.
        o.u16(unsigned(targets.size()) | byte3 << 8);
        o.zeros(6);
        if (animate)
            for (const ButtonTarget& t : targets) {
                o.u32(t.target);
                o.u32(t.path);
                o.u16(t.speed);
                o.u16(0);
                o.u16(0);
                o.u8(t.direction);
                o.u8(0);
            }
        if (rest > 0) o.zeros(size_t(rest));
    };
}

} // namespace legacy_fixture
