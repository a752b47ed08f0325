#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc32.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Crc32, MatchesTheStandardCheckValues) {
    struct Case {
        std::string input;
        uint32_t crc;
    };
    const Case cases[] = {
        {"123456789", 0xCBF43926},
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(crc32Of(bytesOf(c.input)), c.crc);
    }
}

TEST(Crc32, RegisterCarriesAcrossPieces) {
    const auto all = bytesOf("123456789");
    uint32_t reg = crc32(all.data(), 4, kCrc32Initial);
    reg = crc32(all.data() + 4, 5, reg);
    EXPECT_EQ(crc32end(reg), 0xCBF43926u);
}

}  // namespace
