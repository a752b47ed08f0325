#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct io_uring;
struct io_uring_params;

// Reads many records from one non-blocking descriptor with one system call. A chain of reads
// stays queued in the kernel and runs one read after the other, so the records keep their order;
// a read that finds nothing waits there for the next record. The kernel defers that work until
// the reading thread asks for it, so an arriving record wakes nobody and stays in the
// descriptor (poll still sees it) until the next batch takes it. Unavailable where the kernel
// refuses this; the caller then reads one record per call.
class BatchReader {
public:
    // As many as hidraw keeps for a reader, so one chain can take all it holds.
    static constexpr size_t kChainLength = 64;
    static constexpr size_t kRecordSize = 66;  // one byte more than a frame: an over-long one is seen
    // Sets up a ring as io_uring_queue_init_params does; tests put in one the kernel refuses.
    using RingSetup = int (*)(unsigned entries, io_uring* ring, io_uring_params* params);
    using Take = std::function<void(std::span<const uint8_t> record)>;

    explicit BatchReader(int fd, RingSetup setup = nullptr);
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // False once the kernel refused, and never again true; no read of this reader is left
    // queued then, so plain reads keep the order.
    bool available() const { return !refused_; }

    // Hands the records that came in since the last call to `take`, in order, at most `most`;
    // how many. Records left over from the last call come first, without a system call. `ended` once a read
    // found the descriptor ended or failing, after the records before it. The ring belongs to the thread that
    // calls this first: only it may call again.
    size_t read(size_t most, const Take& take, bool& ended);

    // What the reader did so far: system calls into the ring, and records they brought.
    uint64_t systemCalls() const { return systemCalls_; }
    uint64_t recordsRead() const { return recordsRead_; }

private:
    bool ensureRing();
    bool collect();
    size_t handOut(size_t most, const Take& take, bool& ended);
    void finishChain();

    int fd_;
    RingSetup setup_;
    std::unique_ptr<io_uring> ring_;
    bool refused_ = false;
    bool chainQueued_ = false;
    bool unsuited_ = false;  // a read of the chain said the descriptor cannot be read this way
    size_t completed_ = 0;   // reads of the chain that have completed, always the first ones
    size_t handedOut_ = 0;   // of those, the ones handed to the caller
    uint64_t systemCalls_ = 0;
    uint64_t recordsRead_ = 0;
    // The kernel writes into these until each read completes or the ring is gone, across calls.
    std::array<std::array<uint8_t, kRecordSize>, kChainLength> records_{};
    std::array<int, kChainLength> results_{};
};
