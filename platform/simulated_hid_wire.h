#pragma once

#include <memory>
#include <span>

#include "hid_backend.h"
#include "unique_fd.h"

// The device's end of a simulated HID wire. The host's frames (report id first, as hidraw takes
// them) come in on a packet socket; input reports go out on a pipe as whole 64-byte records, cut
// or zero-filled as a hidraw reader would see them. Many records share a page of the pipe, so the
// host takes a batch with one copy instead of a kernel buffer for each report.
class SimulatedHidWire {
public:
    static constexpr size_t kReportSize = 64;

    SimulatedHidWire() = default;
    SimulatedHidWire(UniqueFd frames, UniqueFd reports, UniqueFd reportsReader);

    bool valid() const { return frames_.valid(); }
    // Drops the wire as a pulled device does: the host reads what was sent, then the end.
    void reset();
    // Readable when a frame waits, and when the host has closed its end.
    int frameDescriptor() const { return frames_.get(); }
    // Takes one waiting frame; Failed once the host has closed its end and every frame is taken.
    HidReadStatus receiveFrame(HidFrame& frame);
    // Queues one input report for the host; false when the host's buffer is full.
    bool sendReport(std::span<const uint8_t> report);

private:
    UniqueFd frames_;
    UniqueFd reports_;
    // Held open so that a host that closed its end fills the pipe rather than raising SIGPIPE;
    // the device learns of the close from the frame socket.
    UniqueFd reportsReader_;
};

// Both ends of a fresh wire: the host's handle and the device's end.
struct SimulatedHidLink {
    std::unique_ptr<HidHandle> host;  // null when the wire could not be made
    SimulatedHidWire device;
    int error = 0;  // the errno that stopped it
};

SimulatedHidLink makeSimulatedHidLink();
