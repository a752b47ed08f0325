#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct io_uring;

// Reads many records from one non-blocking descriptor with one system call: a chain of reads that
// run one after the other (so the records keep their order) and give up at once where nothing
// waits. Unavailable where the kernel refuses io_uring or the descriptor cannot be read without
// waiting that way; the caller then reads one record per call.
class BatchReader {
public:
    static constexpr size_t kMaxReads = 32;
    static constexpr size_t kRecordSize = 66;  // one byte more than a frame: an over-long one is seen
    using Record = std::array<uint8_t, kRecordSize>;

    explicit BatchReader(int fd);
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    bool available() const { return ring_ != nullptr; }

    // Up to kMaxReads records in order, with each one's length in `lengths`; `ended` once a read
    // found the descriptor ended or failing, after the records before it. Turns itself off and
    // takes nothing when the descriptor turns out unsuited.
    size_t read(std::span<Record, kMaxReads> records, std::span<size_t, kMaxReads> lengths, bool& ended);

private:
    int fd_;
    std::unique_ptr<io_uring> ring_;
};
