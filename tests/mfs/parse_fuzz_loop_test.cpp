// Runs the mark-up fuzz target over a fixed set of random and mutated inputs, so that a
// crash the fuzzer would find in the common paths also fails the ordinary test run.
#include "tests/fuzz/mfs_parse_fuzz.cpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kSeeds[] = {
    "<H<+<T1xx><T1x2>><T3x+ 1>>",
    "<VL<T3xone><T3xtwo><F19xx28x20x8x>>",
    "<?2x5<T1xa><SW2#C<T1xb>>>",
    "<H<R</<T1x1><-<S+1<T1xa>><T1xi>>>><|<{<[<!70>>>>><%1><%\"key\"><0>>",
    "<VC<H<T1xa><(<T2xbc>>><T1xd><F1Axx28x20xE0x<F1Axx28x2Dx10x>>>",
    "<H<T'quoted'><%3xabc><F13xx1x><S+FFFFFFFF<T1xs>>>",
};

// Characters that matter to the reader, so random texts reach deep into it.
const char kAlphabet[] = "<>HV([{|RT/S+!-0%?FxX'\"]LCR#PWUOGT123456789ABCDEFabcf ";

std::string Mutate(std::string s, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 255);
    int edits = 1 + pick(rng) % 4;
    for (int i = 0; i < edits; ++i) {
        size_t at = s.empty() ? 0 : static_cast<size_t>(pick(rng)) % (s.size() + 1);
        char c = kAlphabet[static_cast<size_t>(pick(rng)) % (sizeof kAlphabet - 1)];
        switch (pick(rng) % 5) {
        case 0:
            s.insert(at, 1, c);
            break;
        case 1:
            if (at < s.size()) s.erase(at, 1);
            break;
        case 2:
            if (at < s.size()) s[at] = c;
            break;
        case 3:
            s.insert(at, kSeeds[static_cast<size_t>(pick(rng)) % std::size(kSeeds)]);
            break;
        default:
            if (at < s.size()) s[at] = static_cast<char>(pick(rng));
            break;
        }
    }
    return s;
}

TEST(MfsParseFuzz, RandomAndMutatedInputsRunClean) {
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> pick(0, 255);
    for (int i = 0; i < 4000; ++i) {
        std::string input;
        if (i % 3 == 0) {
            int n = pick(rng) % 64;
            for (int k = 0; k < n; ++k)
                input += kAlphabet[static_cast<size_t>(pick(rng)) % (sizeof kAlphabet - 1)];
        } else {
            input = Mutate(kSeeds[static_cast<size_t>(i) % std::size(kSeeds)], rng);
            if (i % 7 == 0) input = Mutate(input, rng);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    for (const char* seed : kSeeds)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed), strlen(seed));
    SUCCEED();
}

} // namespace
