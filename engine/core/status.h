#pragma once
// Engine status codes: 0 success; callers keep the highest code seen; above 16 is fatal.

enum StatusCode : int {
    StatusOk = 0,
    StatusDataShorter = 3,
    StatusDataLonger = 4,
    StatusOlderVersion = 7,
    StatusObjectsSkipped = 9,
    StatusPortionsNotOpened = 11,
    StatusFileSystem = 19,
    StatusNotDocument = 33,
    StatusOtherVersion = 34,
    StatusDamaged = 35,
    StatusNoSketches = 40,
    StatusNoMemory = 100,
    StatusPlatformFailure = 101,
    StatusQuiet = 104,
};

inline bool StatusIsFatal(int code) { return code > 16; }

// Raises the accumulated status to code when code is higher; reports whether the result is fatal.
inline bool StatusRaise(int& accumulated, int code) {
    if (code > accumulated) accumulated = code;
    return StatusIsFatal(accumulated);
}
