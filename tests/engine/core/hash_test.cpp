// The record hash must give the same value on every machine: these values were
// written by hand from the bytes, little-endian, so a host that fed its own
// byte order (or a change of the constants) fails here.
#include "engine/core/hash.h"

#include <gtest/gtest.h>

namespace {

using engine::Fnv1a;

TEST(HashTest, KnownValuesOfBytesAndWholeNumbers) {
    Fnv1a empty;
    EXPECT_EQ(empty.value(), Fnv1a::kOffset);

    Fnv1a a;
    a.Add("a", 1);
    EXPECT_EQ(a.value(), 0x44bd8ad473cd9906ull);

    // A whole number hashes as its little-endian bytes.
    Fnv1a bytes, word;
    bytes.Add("abcd", 4);
    word.AddU32(0x64636261u);
    EXPECT_EQ(word.value(), 0xbc58d5ba50b57dfbull);
    EXPECT_EQ(word.value(), bytes.value());

    Fnv1a wide;
    wide.AddU64(0x0807060504030201ull);
    EXPECT_EQ(wide.value(), 0xf2a57b68e1fd4d73ull);

    // A float by its bits: 1.0f is 00 00 80 3f.
    Fnv1a one;
    one.AddFloat(1.0f);
    EXPECT_EQ(one.value(), 0x2fa183a08531045aull);
}

}  // namespace
