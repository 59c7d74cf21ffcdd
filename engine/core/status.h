#pragma once
// Engine status codes: 0 success; callers keep the highest code seen; above 16 is fatal.
// The numbers are shared with the alert table, whose texts the user sees.

enum StatusCode : int {
    StatusOk = 0,
    StatusOlderSketch = 1,    // older sketch file read; opens as a copy
    StatusOlderScript = 2,    // older script file met; its tools are not read
    StatusDataShorter = 3,    // stored record or chunk shorter than expected
    StatusChunkShort = 3,     //   (the same code, by the name the stream layer uses)
    StatusDataLonger = 4,     // stored record longer than expected, or data skipped
    StatusValuesClamped = 5,  // values clamped to an older format's ranges while writing
    StatusTitleInUse = 6,     // another open document has this name; opens as a copy
    StatusOlderVersion = 7,   // document of an older version; opens as a copy
    StatusHandheldLoss = 8,   // contents may be lost in the handheld format
    StatusObjectsSkipped = 9, // unrecognised objects were left out
    StatusCannotWrite = 10,   // record cannot be written to this format; left out
    StatusPortionsNotOpened = 11,
    StatusComponentsNotSaved = 12,
    StatusFileSystem = 19,   // access denied, document or disk locked
    StatusAccessDenied = 19, //   (the same code)
    StatusNotFound = 21,
    StatusEndOfData = 22,
    StatusBadFileHandle = 23,
    StatusDiskFull = 24,
    StatusTooManyFiles = 25,
    StatusFileExists = 26,
    StatusInvalidArgument = 27,
    StatusSystemError = 28,
    StatusBadName = 29,        // invalid document name
    StatusStreamClosed = 30,   // closed memory, fixed or null stream (internal, reported as 0)
    StatusBufferFull = 31,     // fixed buffer full
    StatusBufferTooSmall = 32, // destination buffer too small
    StatusNotDocument = 33,
    StatusOtherVersion = 34,
    StatusDamaged = 35,
    StatusNotRegularFile = 36, // a folder, named pipe, device or socket where a file was named
    StatusOldestVersion = 37,
    StatusOldScript = 38,
    StatusNoSketches = 40,
    StatusNoMemory = 100,
    StatusPlatformFailure = 101,
    StatusBadStream = 101,   //   (the same code: bad stream kind, missing data)
    StatusNotReadable = 101, //  (the same code: a record its reader would refuse, not written)
    StatusQuiet = 104,       // failure already handled; no alert
};

inline bool StatusIsFatal(int code) { return code > 16; }

// Raises the accumulated status to code when code is higher; reports whether the result is fatal.
inline bool StatusRaise(int& accumulated, int code) {
    if (code > accumulated) accumulated = code;
    return StatusIsFatal(accumulated);
}
