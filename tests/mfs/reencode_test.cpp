#include "engine/core/charset.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_reencode.h"
#include "engine/mfs/mfs_tree.h"

#include <gtest/gtest.h>

namespace {

TEST(TextReencodeRuns, TranslatesEveryRunOrNothing) {
    MfsNode* tree = nullptr;
    // 0xE9 is e-acute in code page 1252 and 0x8E in Mac Roman.
    ASSERT_EQ(MfsParse(&tree, "<H<T1x\xE9><S<T2xab>>>", nullptr), MfsParseOk);
    EXPECT_FALSE(TextReencodeRuns(tree, CharsetWindowsWestern, CharsetWindowsWestern));
    EXPECT_TRUE(TextReencodeRuns(tree, CharsetWindowsWestern, CharsetMacRoman));
    int n = 0;
    const char* text = MfsTextGet(tree->firstChild, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x8E);
    // Nothing left to change.
    EXPECT_FALSE(TextReencodeRuns(tree->firstChild->next, CharsetWindowsWestern, CharsetMacRoman));
    MfsNodeFree(tree);
}

} // namespace
