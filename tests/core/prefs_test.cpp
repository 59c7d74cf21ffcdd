/*
 * Checks that preferences survive being written as tagged chunks and read back, and that damaged
 * input leaves a usable record. The byte helpers and PrefsFile build input by hand, and the
 * fixture's Load writes it to a temporary folder and reads it over fresh defaults, so a field the
 * input doesn't set must still hold its default. Several tests touch state that outlives them: the
 * screen resolution used by the units, the global record, the preferences path, an environment
 * variable and the file fault hook. Each is put back after use, or later tests would depend on the
 * order of running.
 */
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/status.h"
#include "engine/core/units.h"
#include "tests/core/stream_test_util.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Low byte first, and anything above 16 bits is dropped: U16(0x0104) gives the bytes 04 01.
std::vector<uint8_t> U16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> U32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> F64(double d) {
    uint64_t bits;
    // Copying the bits keeps NaN and infinity exactly as they are, which the hostile cases rely
    // on.
    std::memcpy(&bits, &d, 8);
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
    return out;
}

// A preferences file: 20001 first, then the given chunks, padded as files are.
std::vector<uint8_t> PrefsFile(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& c) {
    std::vector<uint8_t> out;
    // The leading chunk has an empty body, so the caller's first chunk begins at byte 8.
    AppendChunk(out, 20001, {}, true);
    for (const auto& [tag, body] : c)
        AppendChunk(out, tag, body, true);
    return out;
}

// The document group is compared in its stored byte form and the rest field by field. A new field
// outside the group needs its own line here, or the round trip won't notice its loss.
void ExpectEqualPrefs(const PrefsRecord& a, const PrefsRecord& b) {
    uint8_t da[kPrefsDocBytes], db[kPrefsDocBytes];
    PrefsDocToBytes(&a.doc, da);
    PrefsDocToBytes(&b.doc, db);
    EXPECT_EQ(std::memcmp(da, db, kPrefsDocBytes), 0);
    EXPECT_EQ(a.pauseBackgroundClocks, b.pauseBackgroundClocks);
    EXPECT_EQ(a.baseMotionSpeed, b.baseMotionSpeed);
    EXPECT_EQ(a.savedResolution, b.savedResolution);
    EXPECT_EQ(a.activeResolution, b.activeResolution);
    for (int s = 0; s < kPrefsTextStyles; ++s)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(a.textStyles[s][i], b.textStyles[s][i]) << s << i;
    EXPECT_EQ(a.locusSamples, b.locusSamples);
    EXPECT_EQ(a.plotSamples, b.plotSamples);
    EXPECT_EQ(a.maxSamples, b.maxSamples);
    EXPECT_EQ(a.maxIterationSamples, b.maxIterationSamples);
    EXPECT_EQ(a.exportQuality, b.exportQuality);
    EXPECT_EQ(a.clipboardScale, b.clipboardScale);
    EXPECT_STREQ(a.symbolFontName, b.symbolFontName);
    EXPECT_EQ(a.exportArrowheads, b.exportArrowheads);
    EXPECT_EQ(a.antiAliasing, b.antiAliasing);
    // These are derived from the resolution by division, so a few units in the last place are
    // tolerated; the stored speed above must match exactly.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(a.pixelsPerUnit[i], b.pixelsPerUnit[i]);
}

class PrefsTest : public ::testing::Test {
protected:
    StreamTableScope table;
    TempFolder dir;
    PrefsRecord prefs;
    void SetUp() override { PrefsDefaults(&prefs); }
    // Loading a resolution also changes the units' global scale, which would otherwise carry over
    // into the next test.
    void TearDown() override { UnitsSetScreenResolution(100); }
    // Loads a file's bytes over fresh defaults.
    int Load(const std::vector<uint8_t>& bytes) {
        std::string path = dir.File("prefs.dat");
        WriteFileBytes(path, bytes);
        // A load changes only what the file names, so without this reset a value from an earlier
        // Load in the same test could pass for a default.
        PrefsDefaults(&prefs);
        return PrefsLoadFrom(path.c_str(), &prefs);
    }
};

TEST_F(PrefsTest, Defaults) {
    EXPECT_EQ(prefs.doc.labelMeasurements, 1);
    EXPECT_EQ(prefs.doc.labelPoints, 0);
    EXPECT_EQ(prefs.doc.showTextPalette, 1);
    EXPECT_EQ(prefs.doc.colors[0], 0x0000FFu); // red, as 0x00BBGGRR
    EXPECT_EQ(prefs.doc.colors[8], 0xC0C0C0u);
    EXPECT_EQ(prefs.doc.traceFading, 0);
    EXPECT_EQ(prefs.doc.precisions[2], 2);
    EXPECT_EQ(prefs.doc.distanceUnit, 1);
    EXPECT_EQ(prefs.baseMotionSpeed, 0.6);
    EXPECT_EQ(prefs.textStyles[0][0], 1);
    EXPECT_EQ(prefs.textStyles[0][1], 12);
    EXPECT_EQ(prefs.textStyles[4][1], 10);
    EXPECT_EQ(prefs.locusSamples, 300);
    EXPECT_EQ(prefs.plotSamples, 600);
    EXPECT_EQ(prefs.maxSamples, 10000);
    EXPECT_EQ(prefs.maxIterationSamples, 4000);
    EXPECT_EQ(prefs.exportQuality, 5);
    EXPECT_STREQ(prefs.symbolFontName, "Symbol");
    EXPECT_EQ(prefs.antiAliasing, 2);
    EXPECT_GT(prefs.activeResolution, 0);
    EXPECT_EQ(prefs.savedResolution, prefs.activeResolution);
    // Pixels per inch over 2.54 centimetres per inch; index 1 is centimetres.
    EXPECT_DOUBLE_EQ(prefs.pixelsPerUnit[1], prefs.activeResolution / 2.54);
    EXPECT_EQ(prefs.defaultLineStyle, 1);
}

TEST_F(PrefsTest, SavedPreferencesLoadBackEqual) {
    prefs.doc.labelPoints = 1;
    prefs.doc.colors[3] = 0x123456;
    prefs.doc.traceFading = 9;
    prefs.doc.precisions[0] = 5;
    prefs.doc.precisions[1] = 0;
    prefs.doc.distanceUnit = 2;
    prefs.doc.angleUnit = 0;
    prefs.pauseBackgroundClocks = 0;
    // One third has no exact binary form, so the exact comparison fails if the file keeps fewer
    // than all 64 bits.
    prefs.baseMotionSpeed = 1.0 / 3.0;
    prefs.savedResolution = prefs.activeResolution = 144;
    prefs.textStyles[2][1] = 18;
    prefs.textStyles[2][2] = 2;
    // 256 needs a second byte; stored in one byte it would come back as 0.
    prefs.textStyles[3][7] = 256;
    prefs.locusSamples = 500;
    prefs.plotSamples = 700;
    prefs.maxSamples = 20000;
    prefs.maxIterationSamples = 123;
    prefs.exportQuality = 10;
    prefs.clipboardScale = 4;
    std::strcpy(prefs.symbolFontName, "Math Symbols");
    prefs.exportArrowheads = 0;
    prefs.antiAliasing = 1;
    // The resolution was set by hand, so pixelsPerUnit may still follow the old one. The loaded
    // record derives it from 144, and the two agree only if it is brought into line here.
    PrefsNormalize(&prefs);
    std::string path = dir.File("Korvelane Preferences.dat");
    ASSERT_EQ(PrefsSaveTo(path.c_str(), &prefs), 1);
    PrefsRecord back;
    PrefsDefaults(&back);
    EXPECT_GT(PrefsLoadFrom(path.c_str(), &back), 30);
    ExpectEqualPrefs(prefs, back);

    // The file starts with 20001 and holds the document group in its order.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    // A chunk is a four-byte length, a four-byte tag and the body. The first tag is therefore at
    // 4, and after the empty 8-byte chunk the next is at 8 + 4 = 12.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 20001);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 10002);
}

TEST_F(PrefsTest, TheGlobalRecordUsesThePrefsPath) {
    std::string path = dir.File("global.dat");
    PortSetPrefsPath(path.c_str());
    char got[260];
    EXPECT_EQ(PortGetPrefsPath(got), 1);
    EXPECT_EQ(path, got);
    PrefsDefaults(&PrefsGlobal());
    PrefsGlobal().doc.traceFading = 3;
    EXPECT_EQ(PrefsSave(), 1);
    // Wipes the 3 from memory, so that it can only come back from the file.
    PrefsDefaults(&PrefsGlobal());
    EXPECT_GT(PrefsLoad(), 0);
    EXPECT_EQ(PrefsGlobal().doc.traceFading, 3);
    // Without the override the file lives in the user's configuration folder.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string keep = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    PortSetPrefsPath(nullptr);
    PortGetPrefsPath(got);
    EXPECT_EQ(std::string(got), dir.File("Korvelane/Korvelane Preferences.dat"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "Korvelane"));
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    PrefsDefaults(&PrefsGlobal());
}

TEST_F(PrefsTest, EdgeCasesOfReading) {
    EXPECT_EQ(Load(PrefsFile({{10021, U16(40)}})), 1);
    // Too large a value is clamped to 16, whereas the unknown unit 5 below is ignored and leaves
    // the default 1.
    EXPECT_EQ(prefs.doc.traceFading, 16);

    Load(PrefsFile({{10041, U16(5)}}));
    EXPECT_EQ(prefs.doc.distanceUnit, 1);

    Load(PrefsFile({{20008, U32(8)}, {20006, U32(300)}}));
    // The maximum of 8 is raised to its floor of 12, and the requested 300 locus samples are then
    // held to that maximum.
    EXPECT_EQ(prefs.maxSamples, 12);
    EXPECT_EQ(prefs.locusSamples, 12);

    Load(PrefsFile({{20004, U16(120)}}));
    EXPECT_EQ(prefs.activeResolution, 120);
    EXPECT_EQ(prefs.savedResolution, 120);
    EXPECT_DOUBLE_EQ(prefs.pixelsPerUnit[1], 120 / 2.54);
    EXPECT_DOUBLE_EQ(UnitsPixelsPerUnit(UnitCentimetres), 120 / 2.54); // the units follow

    // The leading 20001 isn't counted. 10003 counts as one, 30000 lies outside the known ranges
    // and ends the reading, and 10004 is never reached.
    EXPECT_EQ(Load(PrefsFile({{10003, U16(1)}, {30000, U16(1)}, {10004, U16(0)}})), 1);
    EXPECT_EQ(prefs.doc.labelPoints, 1);
    EXPECT_EQ(prefs.doc.showTextPalette, 1); // after the stop

    // The precision's index is in the high byte.
    Load(PrefsFile({{10040, U16(0x0104)}, {10040, U16(0x0300)}}));
    // 0x0104 sets index 1 to 4. 0x0300 names index 3 with value 0 and must not spill into another
    // entry.
    EXPECT_EQ(prefs.doc.precisions[1], 4);
    EXPECT_EQ(prefs.doc.precisions[0], 2);

    // The body is a two-byte index, then red, green and blue, then a zero byte: 11 22 33 becomes
    // 0x332211.
    Load(PrefsFile({{10020, {5, 0, 0x11, 0x22, 0x33, 0}}, {10020, {12, 0, 1, 1, 1, 0}}}));
    EXPECT_EQ(prefs.doc.colors[5], 0x332211u);

    // Unlisted tags inside the ranges are skipped; the reading goes on.
    EXPECT_EQ(Load(PrefsFile({{10999, U16(1)}, {20999, U32(1)}, {10021, U16(4)}})), 3);
    EXPECT_EQ(prefs.doc.traceFading, 4);
}

TEST_F(PrefsTest, HostileValuesAreIgnoredOrClamped) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    } cases[] = {
        {"zero resolution", {{20004, U16(0)}}},
        {"absurd resolution", {{20004, U16(65535)}}},
        {"NaN speed", {{20003, F64(std::nan(""))}}},
        {"infinite speed", {{20003, F64(INFINITY)}}},
        {"negative speed", {{20003, F64(-1)}}},
        {"short speed", {{20003, U32(1)}}},
        {"long flag", {{10002, U32(0)}}},
        {"short colour", {{10020, {1, 0, 9}}}},
        {"unknown quality", {{20015, U16(7)}}},
        {"unknown scale", {{20016, U16(3)}}},
        {"unit 3", {{10042, U16(3)}}},
        {"short style", {{20013, std::vector<uint8_t>(27, 0)}}},
        {"style slot 5", {{20013, std::vector<uint8_t>(40, 0)}}},
    };
    PrefsRecord defaults;
    PrefsDefaults(&defaults);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forty zero bytes would name slot 0, which is a valid style, so the low byte of the index
        // is changed to 5.
        if (std::string(c.what) == "style slot 5") c.chunks[0].second[0] = 5;
        Load(PrefsFile(c.chunks));
        ExpectEqualPrefs(prefs, defaults);
    }

    Load(PrefsFile({{10040, U16(0x00C8)},
                    {20006, U32(0xFFFFFFFF)},
                    {20008, U32(0xFFFFFFFF)},
                    {20018, U32(0x80000000)},
                    {20007, U32(0)},
                    {20020, U16(9)}}));
    // 0x00C8 is index 0 with value 200, clamped to 5.
    EXPECT_EQ(prefs.doc.precisions[0], 5);
    EXPECT_EQ(prefs.maxSamples, 200000);
    EXPECT_EQ(prefs.locusSamples, 200000);
    // 0x80000000 would be negative as a signed number; ending at the upper limit shows that it is
    // taken as a large one.
    EXPECT_EQ(prefs.maxIterationSamples, 200000);
    EXPECT_EQ(prefs.plotSamples, 12);
    EXPECT_EQ(prefs.antiAliasing, 2);

    // A style whose face name runs to the chunk's end without a NUL, and a symbol font name
    // without one: both are cut inside the chunk.
    std::vector<uint8_t> style(28 + 40, 'A');
    style[0] = 1;
    style[1] = 0;
    Load(PrefsFile({{20013, style}, {20017, std::vector<uint8_t>(300, 'B')}}));
    EXPECT_GE(prefs.textStyles[1][0], 0);
    // 300 bytes are cut to 255 characters plus the terminating NUL.
    EXPECT_EQ(std::strlen(prefs.symbolFontName), 255u);

    // A file that does not start with 20001 is ignored; so is rubbish and a truncated chunk.
    std::vector<uint8_t> wrongStart;
    AppendChunk(wrongStart, 10021, U16(5), true);
    EXPECT_EQ(Load(wrongStart), 0);
    EXPECT_EQ(prefs.doc.traceFading, 0);
    EXPECT_EQ(Load({1, 2, 3}), 0);
    std::vector<uint8_t> truncated =
        PrefsFile({{10021, U16(5)}, {20017, std::vector<uint8_t>(256)}});
    // The last chunk takes 8 + 256 bytes, so cutting 100 leaves its header whole and 156 bytes of
    // body. Only the chunk before it counts.
    truncated.resize(truncated.size() - 100);
    EXPECT_EQ(Load(truncated), 1);
    EXPECT_EQ(prefs.doc.traceFading, 5);
    std::vector<uint8_t> huge = PrefsFile({{10021, U16(5)}});
    AppendChunk(huge, 10022, U16(0), true);
    // The last chunk is 8 + 2 bytes, which puts its length field at size - 10. With 0xFFFFFFFF
    // there, adding the 8-byte header in 32 bits would wrap to 7 and seem to fit.
    huge[huge.size() - 10] = 0xFF; // the last chunk's length becomes enormous
    huge[huge.size() - 9] = 0xFF;
    huge[huge.size() - 8] = 0xFF;
    huge[huge.size() - 7] = 0xFF;
    EXPECT_EQ(Load(huge), 1);
    // Still the default, so the 0 carried by the oversized chunk was not applied.
    EXPECT_EQ(prefs.doc.updateColors, 1);
    EXPECT_EQ(Load({}), 0);
}

TEST_F(PrefsTest, TheDocumentPartAsBytes) {
    prefs.doc.colors[0] = 0x00A1B2C3;
    prefs.doc.angleUnit = 2;
    uint8_t bytes[kPrefsDocBytes];
    PrefsDocToBytes(&prefs.doc, bytes);
    EXPECT_EQ(bytes[0], 1); // label new measurements
    // Colours start at byte 12, low byte first: 0x00A1B2C3 is stored as C3 B2 A1 00.
    EXPECT_EQ(bytes[12], 0xC3);
    EXPECT_EQ(bytes[14], 0xA1);
    EXPECT_EQ(bytes[84], 2);
    PrefsDocGroup back{};
    PrefsDocFromBytes(&back, bytes);
    // Compares raw memory rather than fields, so padding introduced into the group by a new field
    // would matter here too.
    EXPECT_EQ(std::memcmp(&back, &prefs.doc, kPrefsDocBytes), 0);
}

int gFaultErrno = 0;
FileOp gFaultOp = FileOpWrite;
// The hook receives only the operation, so the one to fail and its error come from the two
// globals. Returning 0 lets an operation go ahead.
int Fault(FileOp op) { return op == gFaultOp ? gFaultErrno : 0; }

size_t FilesIn(const std::filesystem::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

TEST_F(PrefsTest, AFailedSaveKeepsTheOldFile) {
    std::string path = dir.File("keep.dat");
    prefs.doc.traceFading = 7;
    ASSERT_EQ(PrefsSaveTo(path.c_str(), &prefs), 1);
    // The mode is set explicitly so that the last check can tell whether a replacing save carries
    // it over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::vector<uint8_t> old = ReadFileBytes(path);
    // Differs from the saved 7, so a save that did get through would change the file's bytes.
    prefs.doc.traceFading = 8;

    // Failures while opening, writing, flushing and renaming leave the old file and no
    // temporary file behind.
    struct Case {
        FileOp op;
        int error;
    } cases[] = {{FileOpOpenWrite, EACCES},
                 {FileOpWrite, ENOSPC},
                 {FileOpSync, EIO},
                 {FileOpClose, EIO},
                 {FileOpReplace, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        gFaultOp = c.op;
        gFaultErrno = c.error;
        FileSetFaultHook(Fault);
        EXPECT_EQ(PrefsSaveTo(path.c_str(), &prefs), 0);
        FileSetFaultHook(nullptr);
        EXPECT_EQ(ReadFileBytes(path), old);
        // A count of one means that only keep.dat remains and no temporary file was left beside
        // it.
        EXPECT_EQ(FilesIn(dir.path), 1u);
    }

    // A read-only folder: as root permissions do not stop the write, so only the outcome
    // that root cannot see is skipped.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    // The result is kept and checked only after the folder is writable again, so a failed
    // expectation can't leave it locked.
    int saved = PrefsSaveTo(path.c_str(), &prefs);
    ::chmod(dir.path.c_str(), 0755);
    if (::geteuid() != 0) {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(FilesIn(dir.path), 1u);
    }

    // A save that succeeds replaces the file and keeps its permission bits.
    ASSERT_EQ(PrefsSaveTo(path.c_str(), &prefs), 1);
    // Holds even when root's save above went through, because old still has the bytes with
    // traceFading 7.
    EXPECT_NE(ReadFileBytes(path), old);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir.path), 1u);
}

} // namespace
