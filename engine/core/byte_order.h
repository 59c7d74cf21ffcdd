#pragma once
// Little-endian byte access for records that are written and read field by field, whatever the
// machine's own byte order.
#include <cstdint>
#include <cstring>

inline uint16_t LeGetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t LeGetS16(const uint8_t* p) { return int16_t(LeGetU16(p)); }
inline uint32_t LeGetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void LePutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void LePutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A value in the machine's own byte order at an address that need not be aligned, as the kind
// data of object records holds its fields.
template <class T> T GetUnaligned(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
