/*
 * Pins down the digest that transformByteArray yields by rebuilding it block by block with
 * transform. The last block is filled with zeros only, without the marker bit and length of
 * standard MD5, so a library digest would not match these values.
 */
#include "analysis/MD5.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

std::array<uint32_t, 4> digest(const std::string& bytes)
{
    std::array<uint32_t, 4> out{};
    MD5().transformByteArray(bytes.data(), static_cast<int>(bytes.size()), out.data());
    return out;
}

std::array<uint32_t, 4> compressZeroBlocks(int iBlocks, const std::string& first = {})
{
    MD5 md5;
    uint32_t block[16] = {};
    // Bytes are packed low byte first: byte 5 goes into word 1, shifted by 8. The text may hold at
    // most 64 bytes, the size of the block.
    for (size_t i = 0; i < first.size(); ++i)
        block[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(first[i])) << (8 * (i % 4));
    md5.transform(block);
    const uint32_t zero[16] = {};
    for (int i = 1; i < iBlocks; ++i)
        md5.transform(zero);
    std::array<uint32_t, 4> out{};
    md5.getDigest(out.data());
    return out;
}

} // namespace

TEST(MD5, StripeNameDigestOfAbc)
{
    const std::array<uint32_t, 4> out = digest("abc");
    EXPECT_EQ((std::array<uint32_t, 4>{0xefd3798d, 0x67172590, 0xa41379c7, 0xe3a77bbc}), out);
    char folder[8];
    // The low seven bits give 0 to 127: 0x8d becomes 0x0d, hence 013.
    std::snprintf(folder, sizeof(folder), "%03i", static_cast<int>(out[0] & 0x7f));
    EXPECT_STREQ("013", folder);
}

TEST(MD5, FinalBlockIsZeroFilled)
{
    EXPECT_EQ(compressZeroBlocks(1), digest(""));
    const std::string sixtyFour(64, 'x');
    EXPECT_EQ(compressZeroBlocks(2, std::string(64, 'x')), digest(sixtyFour));
    // A 256-byte track id: four data blocks and one zero block.
    const std::string id(256, '\0');
    EXPECT_EQ(compressZeroBlocks(5), digest(id));
}

TEST(MD5, StateIsResetOnEveryArray)
{
    MD5 md5;
    uint32_t a[4], b[4];
    md5.transformByteArray("track", 5, a);
    // Reusing the object must not continue from the first digest.
    md5.transformByteArray("track", 5, b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
}
