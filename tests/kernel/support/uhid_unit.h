#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "simulated_unit.h"
#include "unique_fd.h"

// A simulated unit behind a real kernel HID device: /dev/uhid gets the unit's report descriptor
// and ids, its reports go in as input reports and what the host writes to the hidraw node comes
// out to the unit. The program then reaches it through hidraw and udev like a unit on USB.
class UhidUnit {
public:
    // Creates the kernel device; fails the calling test when /dev/uhid cannot be used.
    explicit UhidUnit(std::shared_ptr<SimulatedUnit> unit, std::string name = "Korvix");
    ~UhidUnit();  // unplugs
    UhidUnit(const UhidUnit&) = delete;
    UhidUnit& operator=(const UhidUnit&) = delete;

    // Takes the device out of the kernel (UHID_DESTROY), as pulling the cable does.
    void unplug();

    bool created() const { return uhid_.valid(); }
    // The hidraw node the kernel made for it, once udev has announced it; empty before.
    std::string hidrawNode() const;

    // What crossed the kernel: frames the host wrote, reports given to the kernel, and of those
    // the values reports.
    uint64_t framesReceived() const { return framesReceived_; }
    uint64_t reportsSent() const { return reportsSent_; }
    uint64_t valuesSent() const { return valuesSent_; }

    // From now on every report given to the kernel carries, in its last four bytes (little
    // endian), how many reports were given before it: a reader sees gaps and reordering.
    void numberReports() { numbered_ = true; }
    static constexpr size_t kNumberOffset = 60;  // in the 64-byte report

    SimulatedUnit& unit() { return *unit_; }

    // The unit's own: one vendor-defined collection, 64 bytes in and 64 out, no report ids.
    static const std::vector<uint8_t> kReportDescriptor;

private:
    void run();
    bool forwardToHost();
    bool forwardToUnit();

    std::shared_ptr<SimulatedUnit> unit_;
    std::string name_;
    UniqueFd uhid_;
    std::unique_ptr<HidHandle> wire_;  // the bridge's end of the unit's wire, the host's end
    UniqueFd stop_;
    std::atomic<uint64_t> framesReceived_{0}, reportsSent_{0}, valuesSent_{0};
    std::atomic<bool> numbered_{false};
    std::thread thread_;
};
