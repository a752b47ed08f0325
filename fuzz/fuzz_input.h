#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Stops the run, naming the property, when what the code made of the input is wrong: the
// sanitizers catch memory errors, this catches wrong results.
inline void expect(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz oracle failed: %s\n", property);
        __builtin_trap();
    }
}

// Reads the input front to back; past its end every read gives 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        }
        return v;
    }
    const uint8_t* rest() const { return data_ + pos_; }
    void skip(size_t n) { pos_ += std::min(n, restSize()); }
    size_t restSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
