#include "simulated_hid_wire.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "fd_hid_handle.h"

namespace {

using Record = std::array<uint8_t, SimulatedHidWire::kReportSize>;

// Every write to the pipe is one whole record of at most PIPE_BUF bytes, so the pipe always holds
// whole records and a read of whole records ends on a boundary.
static_assert(sizeof(Record) <= PIPE_BUF);

// The host's end: frames out on the socket, reports in from the pipe.
class SimulatedHidHandle : public HidHandle {
public:
    SimulatedHidHandle(UniqueFd frames, UniqueFd reports)
        : frames_(std::move(frames)), reports_(std::move(reports)) {}

    int pollDescriptor() const override { return reports_.get(); }

    HidReadStatus readFrame(HidFrame& frame) override {
        bool failed = false;
        if (readFrames(std::span(&frame, 1), failed) == 1) {
            return HidReadStatus::Frame;
        }
        return failed ? HidReadStatus::Failed : HidReadStatus::WouldBlock;
    }

    size_t readFrames(std::span<HidFrame> frames, bool& failed) override {
        failed = false;
        std::array<Record, 64> records;
        const size_t most = std::min(frames.size(), records.size());
        if (most == 0) {
            return 0;
        }
        ssize_t n = 0;
        do {
            n = ::read(reports_.get(), records.data(), most * sizeof(Record));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            // Nothing and no error is the end of the wire: the device is gone.
            failed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return 0;
        }
        const size_t count = static_cast<size_t>(n) / sizeof(Record);
        for (size_t i = 0; i < count; ++i) {
            frames[i] = frameFromRead(records[i], false);
        }
        return count;
    }

    bool writeFrame(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) override {
        return writeFrameWithin(frames_.get(), true, frame, timeout);
    }

private:
    UniqueFd frames_;
    UniqueFd reports_;
};

}  // namespace

SimulatedHidWire::SimulatedHidWire(UniqueFd frames, UniqueFd reports, UniqueFd reportsReader)
    : frames_(std::move(frames)), reports_(std::move(reports)), reportsReader_(std::move(reportsReader)) {}

void SimulatedHidWire::reset() {
    frames_.reset();
    reports_.reset();
    reportsReader_.reset();
}

HidReadStatus SimulatedHidWire::receiveFrame(HidFrame& frame) {
    ssize_t n = 0;
    do {
        n = ::recv(frames_.get(), frame.data(), frame.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        return HidReadStatus::Frame;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? HidReadStatus::WouldBlock
                                                              : HidReadStatus::Failed;
}

bool SimulatedHidWire::sendReport(std::span<const uint8_t> report) {
    Record record{};
    std::copy_n(report.begin(), std::min(report.size(), record.size()), record.begin());
    ssize_t n = 0;
    do {
        n = ::write(reports_.get(), record.data(), record.size());
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(record.size());
}

SimulatedHidLink makeSimulatedHidLink() {
    SimulatedHidLink link;
    int frames[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, frames) != 0) {
        link.error = errno;
        return link;
    }
    UniqueFd hostFrames(frames[0]), deviceFrames(frames[1]);
    int reports[2];
    if (::pipe2(reports, O_NONBLOCK | O_CLOEXEC) != 0) {
        link.error = errno;
        return link;
    }
    UniqueFd reportsReader(reports[0]), reportsWriter(reports[1]);
    UniqueFd hostReports(::fcntl(reportsReader.get(), F_DUPFD_CLOEXEC, 0));
    if (!hostReports.valid()) {
        link.error = errno;
        return link;
    }
    // A HID write is taken report by report, so the host may not get far ahead of the device.
    const int sendBuffer = 4096;
    ::setsockopt(hostFrames.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // Room for 256 reports: more than the 64 hidraw keeps, so that a reader slowed down by a
    // loaded test machine loses nothing, yet not so much that a host that stopped reading
    // later finds seconds of stale readings.
    ::fcntl(reportsWriter.get(), F_SETPIPE_SZ, static_cast<int>(256 * sizeof(Record)));
    link.host = std::make_unique<SimulatedHidHandle>(std::move(hostFrames), std::move(hostReports));
    link.device =
        SimulatedHidWire(std::move(deviceFrames), std::move(reportsWriter), std::move(reportsReader));
    return link;
}
