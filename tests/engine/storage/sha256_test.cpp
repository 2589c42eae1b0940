/*
 * Checks Sha256Hex against known digests and fixes its form: lower-case hex over exactly the bytes
 * given, NUL included.
 */
#include "engine/storage/sha256.h"

#include <gtest/gtest.h>

using engine::Sha256Hex;

TEST(Sha256, PublishedTestVectors) {
    // The lengths test the padding. The 56-byte text leaves too little room in its 64-byte block
    // for the end marker and the 8-byte length, so a second block is needed. A million bytes fill
    // exactly 15625 blocks, so the padding gets a block of its own.
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [text, digest] : cases) {
        // Cut to 20 characters so that a failure does not print the million-byte text.
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(Sha256Hex(text), digest);
    }
}

TEST(Sha256, HashesTheUtf8BytesOfChineseText) {
    // "存档" spelled as its UTF-8 bytes: E5 AD 98 E6 A1 A3.
    const std::string bytes = "\xE5\xAD\x98\xE6\xA1\xA3";
    EXPECT_EQ(std::string("存档"), bytes) << "the source is compiled as UTF-8";
    EXPECT_EQ(Sha256Hex("存档"), Sha256Hex(bytes));
    EXPECT_NE(Sha256Hex("存档"), Sha256Hex("存"));
    // Every byte counts, NUL included: text is not cut at a zero byte.
    EXPECT_NE(Sha256Hex(std::string("a\0b", 3)), Sha256Hex("a"));
}

TEST(Sha256, FormIsSixtyFourLowerCaseHexDigits) {
    std::string d = Sha256Hex("{\n    \"Level\": 1\n}");
    ASSERT_EQ(d.size(), 64u);
    for (char c : d) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
}
