#include "fd_hid_handle.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>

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

ssize_t FdHidHandle::writeOnce(std::span<const uint8_t> frame) {
    // A socket whose far end is gone must fail the write, not raise SIGPIPE.
    return isSocket_ ? ::send(fd_.get(), frame.data(), frame.size(), MSG_NOSIGNAL)
                     : ::write(fd_.get(), frame.data(), frame.size());
}

HidReadStatus FdHidHandle::readFrame(HidFrame& frame) {
    // While reads of the batch reader are queued, a plain read would take a report before them.
    if (!isSocket_ && batchReader_.available()) {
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
    if (isSocket_) {
        return receiveFrames(frames, failed);
    }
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

size_t FdHidHandle::receiveFrames(std::span<HidFrame> frames, bool& failed) {
    // A socket hands over many records, each whole, in one call: cheaper than a ring of reads.
    failed = false;
    constexpr size_t kMostPerCall = 64;
    std::array<std::array<uint8_t, kHidFrameSize + 1>, kMostPerCall> records;
    std::array<iovec, kMostPerCall> vectors;
    std::array<mmsghdr, kMostPerCall> messages{};
    const size_t most = std::min(frames.size(), kMostPerCall);
    for (size_t i = 0; i < most; ++i) {
        vectors[i] = {records[i].data(), records[i].size()};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    int received = 0;
    do {
        received = ::recvmmsg(fd_.get(), messages.data(), static_cast<unsigned>(most), MSG_DONTWAIT, nullptr);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        failed = errno != EAGAIN && errno != EWOULDBLOCK;
        return 0;
    }
    for (int i = 0; i < received; ++i) {
        if (messages[i].msg_len == 0) {
            failed = true;  // the end of the stream: the device is gone
            return static_cast<size_t>(i);
        }
        frames[i] = frameFromRead(std::span(records[i].data(), messages[i].msg_len), numberedReports_);
    }
    failed = received == 0 && most > 0;  // nothing and no error: the end of the stream
    return static_cast<size_t>(received);
}

bool FdHidHandle::writeFrame(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const ssize_t n = writeOnce(frame);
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
        pollfd p{fd_.get(), POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return false;
        }
    }
}
