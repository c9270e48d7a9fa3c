// The six shared data blocks as the host moves them in and out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libraries.h"

namespace {

using Block = fake_host::SharedBlock;
const auto& blocks = fake_host::shared_blocks;

void* module() { return fake_host::probe_library().module; }

// The host's area is filled with `fill` first, and one byte past the block must stay so.
std::vector<unsigned char> get(const Block& block, unsigned char fill = 0xee) {
    std::vector<unsigned char> area(block.size + 1, fill);
    fake_host::get_data(module(), block.name)(area.data());
    EXPECT_EQ(area.back(), fill) << block.name;
    area.pop_back();
    return area;
}

void init_large(const Block& block, const std::vector<unsigned char>& image) {
    auto init = reinterpret_cast<void (*)(const void*)>(
        fake_host::module_function(module(), (std::string("InitData_") + block.name).c_str()));
    init(image.data());
}

// The host passes a four-byte block by value in the first integer register; whatever the
// register's upper half holds must not matter.
void init_real(const Block& block, std::uint64_t register_value) {
    auto init = reinterpret_cast<void (*)(std::uint64_t)>(
        fake_host::module_function(module(), (std::string("InitData_") + block.name).c_str()));
    init(register_value);
}

bool is_large(const Block& block) { return block.size > 8; }

std::vector<unsigned char> pattern(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + seed * 17 + i / 251) & 0xff);
    return bytes;
}

TEST(DataBlocks, LargeBlocksComeBackByteForByteAndAloneChange) {
    for (unsigned round = 1; round <= 2; ++round) {
        for (const Block& block : blocks) {
            if (!is_large(block)) continue;
            std::vector<std::vector<unsigned char>> others;
            for (const Block& other : blocks) others.push_back(get(other));

            std::vector<unsigned char> image = pattern(block.size, round + static_cast<unsigned>(block.size));
            init_large(block, image);
            image.assign(block.size, 0);  // the host's later changes are not seen
            // Read twice, over areas that differ in every byte: each read writes every byte,
            // and reading leaves the block as it was.
            for (unsigned char fill : {0x00, 0xff}) {
                EXPECT_EQ(get(block, fill), pattern(block.size, round + static_cast<unsigned>(block.size))) << block.name;
            }
            for (std::size_t i = 0; i < std::size(blocks); ++i) {
                if (&blocks[i] != &block) EXPECT_EQ(get(blocks[i]), others[i]) << blocks[i].name << " changed";
            }
        }
    }
}

TEST(DataBlocks, RealBlocksKeepEveryBitPatternAndIgnoreTheRegistersUpperHalf) {
    const std::uint32_t patterns[] = {0x00000000, 0x80000000,  // +0.0, -0.0
                                      0x7f800000, 0xff800000,  // infinities
                                      0x7fa12345, 0xffc00001,  // signalling and quiet NaNs with payloads
                                      0x00000001, 0x3f800000}; // a subnormal, 1.0
    for (const Block& block : blocks) {
        if (is_large(block)) continue;
        for (std::uint32_t bits : patterns) {
            for (std::uint64_t upper : {0x0ull, 0xdeadbeefull, 0xffffffffull}) {
                init_real(block, upper << 32 | bits);
                std::uint32_t stored;
                std::memcpy(&stored, get(block).data(), 4);
                EXPECT_EQ(stored, bits) << block.name << std::hex << " upper half " << upper;
            }
        }
    }
}

TEST(DataBlocks, AUserSubroutinesWriteIsWhatTheHostGetsBack) {
    auto& routines = fake_host::probe_library().routines;
    routines.params[799999] = 0x5c;
    routines.params[0] = 0x3a;
    const auto params = get(blocks[3]);
    EXPECT_EQ(params[0], 0x3a);
    EXPECT_EQ(params[799999], 0x5c);
    *routines.prtflg = -1.5f;
    float prtflg;
    std::memcpy(&prtflg, get(blocks[4]).data(), 4);
    EXPECT_EQ(prtflg, -1.5f);
}

}  // namespace
