#include "batch_reader.h"

#include <liburing.h>
#include <sys/uio.h>

#include <cerrno>

BatchReader::BatchReader(int fd) : fd_(fd), ring_(std::make_unique<io_uring>()) {
    if (io_uring_queue_init(kMaxReads, ring_.get(), 0) < 0) {
        ring_.reset();
    }
}

BatchReader::~BatchReader() {
    if (ring_) {
        io_uring_queue_exit(ring_.get());
    }
}

size_t BatchReader::read(std::span<Record, kMaxReads> records, std::span<size_t, kMaxReads> lengths,
                         bool& ended) {
    ended = false;
    if (!ring_) {
        return 0;
    }
    for (size_t i = 0; i < kMaxReads; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(ring_.get());
        io_uring_prep_read(sqe, fd_, records[i].data(), kRecordSize, 0);
        // A read that finds nothing waiting answers at once instead of waiting for a record; the
        // hard link runs the next only after it, whatever it found.
        sqe->rw_flags = RWF_NOWAIT;
        sqe->user_data = i;
        if (i + 1 < kMaxReads) {
            sqe->flags |= IOSQE_IO_HARDLINK;
        }
    }
    int submitted = 0;
    do {
        submitted = io_uring_submit_and_wait(ring_.get(), kMaxReads);
    } while (submitted == -EINTR);
    std::array<int, kMaxReads> results{};
    results.fill(-ECANCELED);
    size_t reaped = 0;
    while (reaped < kMaxReads) {
        io_uring_cqe* cqe = nullptr;
        if (io_uring_wait_cqe(ring_.get(), &cqe) < 0) {
            break;
        }
        results[cqe->user_data] = cqe->res;
        io_uring_cqe_seen(ring_.get(), cqe);
        ++reaped;
    }
    size_t taken = 0;
    for (size_t i = 0; i < kMaxReads; ++i) {
        const int res = results[i];
        if (res > 0) {
            // A record after one that found nothing came in meanwhile; it still follows every
            // record before it.
            std::swap(records[taken], records[i]);
            lengths[taken++] = static_cast<size_t>(res);
        } else if (res == -EOPNOTSUPP || res == -EINVAL) {
            if (taken == 0 && i == 0) {
                io_uring_queue_exit(ring_.get());
                ring_.reset();
                return 0;
            }
        } else if (res != -EAGAIN && res != -EINTR && res != -ECANCELED) {
            ended = true;  // 0 at the end of the stream, or the device's error
            return taken;
        }
    }
    return taken;
}
