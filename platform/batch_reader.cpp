#include "batch_reader.h"

#include <fcntl.h>
#include <liburing.h>

#include <cerrno>

BatchReader::BatchReader(int fd, RingSetup setup)
    : fd_(fd), setup_(setup ? setup : io_uring_queue_init_params) {}

BatchReader::~BatchReader() {
    // Closing the ring cancels the reads still queued; the records they point at live until then.
    if (ring_) {
        io_uring_queue_exit(ring_.get());
    }
}

size_t BatchReader::read(size_t most, const Take& take, bool& ended) {
    ended = false;
    size_t taken = handOut(most, take, ended);
    // Records left over belong to the last call's batch, which took everything waiting then;
    // only where its chain ran out may more wait.
    bool mayHaveMore = taken == 0 || !chainQueued_;
    while (mayHaveMore && !ended && taken < most && ensureRing() && collect()) {
        // A chain that ran out while records kept coming leaves more waiting; a fresh chain
        // takes them with one more system call.
        mayHaveMore = completed_ == kChainLength && results_.back() > 0;
        taken += handOut(most - taken, take, ended);
    }
    return taken;
}

bool BatchReader::ensureRing() {
    if (ring_ || refused_) {
        return !refused_;
    }
    // Created here, on the thread that reads: only that thread runs the deferred reads. A
    // blocking descriptor would be read by a kernel worker the moment a record came, out of
    // poll's sight, so it is read one record per call instead.
    const int flags = ::fcntl(fd_, F_GETFL);
    auto ring = std::make_unique<io_uring>();
    io_uring_params params{};
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    if (flags < 0 || !(flags & O_NONBLOCK) || setup_(kChainLength, ring.get(), &params) < 0) {
        refused_ = true;
        return false;
    }
    ring_ = std::move(ring);
    return true;
}

bool BatchReader::collect() {
    io_uring* ring = ring_.get();
    if (!chainQueued_) {
        for (size_t i = 0; i < kChainLength; ++i) {
            io_uring_sqe* sqe = io_uring_get_sqe(ring);
            io_uring_prep_read(sqe, fd_, records_[i].data(), kRecordSize, 0);
            sqe->user_data = i;
            // The hard link runs the next read only after this one, whatever it found.
            if (i + 1 < kChainLength) {
                sqe->flags |= IOSQE_IO_HARDLINK;
            }
        }
        chainQueued_ = true;
    }
    // Asks for every read still queued but waits for none: the kernel runs the deferred reads
    // until they are all done or one finds nothing, and returns.
    __kernel_timespec noWait{};
    io_uring_cqe* cqe = nullptr;
    int result = 0;
    do {
        ++systemCalls_;
        result = io_uring_submit_and_wait_timeout(
            ring, &cqe, static_cast<unsigned>(kChainLength - completed_), &noWait, nullptr);
    } while (result == -EINTR);
    unsigned head = 0;
    unsigned seen = 0;
    io_uring_for_each_cqe(ring, head, cqe) {
        results_[cqe->user_data] = cqe->res;
        recordsRead_ += cqe->res > 0 ? 1 : 0;
        ++seen;
    }
    io_uring_cq_advance(ring, seen);
    completed_ += seen;
    return result >= 0 || result == -ETIME;
}

size_t BatchReader::handOut(size_t most, const Take& take, bool& ended) {
    size_t taken = 0;
    while (handedOut_ < completed_ && taken < most && !ended) {
        const size_t slot = handedOut_++;
        const int result = results_[slot];
        if (result > 0) {
            take(std::span<const uint8_t>(records_[slot].data(), static_cast<size_t>(result)));
            ++taken;
        } else if (result == -EINVAL || result == -EOPNOTSUPP) {
            unsuited_ = true;
        } else if (result != -EAGAIN && result != -EINTR && result != -ECANCELED) {
            ended = true;  // 0 at the end of the stream, or the device's error
        }
    }
    if (handedOut_ == kChainLength) {
        finishChain();
    }
    return taken;
}

void BatchReader::finishChain() {
    chainQueued_ = false;
    completed_ = 0;
    handedOut_ = 0;
    if (unsuited_) {
        // Nothing of this reader is queued any more, so plain reads take over in order.
        io_uring_queue_exit(ring_.get());
        ring_.reset();
        refused_ = true;
    }
}
