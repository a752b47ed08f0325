#include "fd_hid_handle.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

HidFrame frameFromRead(std::span<const uint8_t> bytes, bool numberedReports) {
    HidFrame frame{};
    auto target = numberedReports ? std::span<uint8_t>(frame) : std::span<uint8_t>(frame).subspan(1);
    std::copy_n(bytes.begin(), std::min(bytes.size(), target.size()), target.begin());
    return frame;
}

FdHidHandle::FdHidHandle(UniqueFd fd, bool numberedReports, BatchReader::RingSetup ringSetup)
    : fd_(std::move(fd)), numberedReports_(numberedReports), batchReader_(fd_.get(), ringSetup) {
    struct stat st {};
    isSocket_ = ::fstat(fd_.get(), &st) == 0 && S_ISSOCK(st.st_mode);
}

HidReadStatus FdHidHandle::readFrame(HidFrame& frame) {
    // While reads of the batch reader are queued, a plain read would take a report before them.
    if (batchReader_.available()) {
        bool failed = false;
        if (readFrames(std::span(&frame, 1), failed) == 1) {
            return HidReadStatus::Frame;
        }
        if (failed) {
            return HidReadStatus::Failed;
        }
        if (batchReader_.available()) {
            return HidReadStatus::WouldBlock;
        }
    }
    return readOnce(frame);
}

HidReadStatus FdHidHandle::readOnce(HidFrame& frame) {
    // One byte more than a frame, so an over-long report is seen and cut rather than split.
    std::array<uint8_t, kHidFrameSize + 1> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
        if (n > 0) {
            frame = frameFromRead(std::span(buffer.data(), static_cast<size_t>(n)), numberedReports_);
            return HidReadStatus::Frame;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return HidReadStatus::WouldBlock;
        }
        return HidReadStatus::Failed;  // end of stream or a device error: the device is gone
    }
}

size_t FdHidHandle::readFrames(std::span<HidFrame> frames, bool& failed) {
    auto next = frames.begin();
    size_t taken = batchReader_.read(
        frames.size(),
        [&](std::span<const uint8_t> record) { *next++ = frameFromRead(record, numberedReports_); }, failed);
    // Where the kernel refused the batches, or just turned them down, one read per report.
    if (!failed && taken < frames.size() && !batchReader_.available()) {
        taken += HidHandle::readFrames(frames.subspan(taken), failed);
    }
    return taken;
}

bool FdHidHandle::writeFrame(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) {
    return writeFrameWithin(fd_.get(), isSocket_, frame, timeout);
}

bool writeFrameWithin(int fd, bool isSocket, std::span<const uint8_t> frame,
                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A socket whose far end is gone must fail the write, not raise SIGPIPE.
        const ssize_t n = isSocket ? ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL)
                                   : ::write(fd, frame.data(), frame.size());
        if (n == static_cast<ssize_t>(frame.size())) {
            return true;
        }
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return false;
        }
    }
}
