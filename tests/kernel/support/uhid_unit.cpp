#include "uhid_unit.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hid_device.h"

const std::vector<uint8_t> UhidUnit::kReportDescriptor = {0x06, 0x00, 0xFF,        // usage page (vendor)
                                                          0x09, 0x01,              // usage
                                                          0xA1, 0x01,              // collection (application)
                                                          0x15, 0x00, 0x26, 0xFF,  // logical 0..255
                                                          0x00, 0x75, 0x08,        // report size 8
                                                          0x09, 0x02, 0x95, 0x40,  // report count 64
                                                          0x81, 0x02,              // input
                                                          0x09, 0x03, 0x95, 0x40,  // report count 64
                                                          0x91, 0x02,              // output
                                                          0xC0};

namespace {

bool writeEvent(int fd, const uhid_event& event) {
    for (;;) {
        const ssize_t n = ::write(fd, &event, sizeof event);
        if (n == static_cast<ssize_t>(sizeof event)) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

}  // namespace

UhidUnit::UhidUnit(std::shared_ptr<SimulatedUnit> unit, std::string name)
    : unit_(std::move(unit)),
      name_(std::move(name)),
      uhid_(::open("/dev/uhid", O_RDWR | O_CLOEXEC)),
      stop_(::eventfd(0, EFD_CLOEXEC)) {
    if (!uhid_.valid()) {
        ADD_FAILURE() << "/dev/uhid cannot be opened: " << std::strerror(errno);
        return;
    }
    uhid_event create{};
    create.type = UHID_CREATE2;
    std::snprintf(reinterpret_cast<char*>(create.u.create2.name), sizeof create.u.create2.name, "%s",
                  name_.c_str());
    create.u.create2.rd_size = static_cast<uint16_t>(kReportDescriptor.size());
    create.u.create2.bus = 0x03;  // USB
    create.u.create2.vendor = kPedalVendorId;
    create.u.create2.product = kPedalProductId;
    std::memcpy(create.u.create2.rd_data, kReportDescriptor.data(), kReportDescriptor.size());
    if (!writeEvent(uhid_.get(), create)) {
        ADD_FAILURE() << "UHID_CREATE2 failed: " << std::strerror(errno);
        uhid_.reset();
        return;
    }
    SimulatedHidLink link = makeSimulatedHidLink();
    if (!link.host) {
        ADD_FAILURE() << "the unit's wire cannot be made: " << std::strerror(link.error);
        return;
    }
    wire_ = std::move(link.host);
    unit_->connect(std::move(link.device));
    thread_ = std::thread(&UhidUnit::run, this);
}

UhidUnit::~UhidUnit() {
    unplug();
}

void UhidUnit::unplug() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
    if (uhid_.valid()) {
        uhid_event destroy{};
        destroy.type = UHID_DESTROY;
        writeEvent(uhid_.get(), destroy);
        uhid_.reset();
    }
    wire_.reset();  // the unit sees its wire end
}

std::string UhidUnit::hidrawNode() const {
    // The uhid device's sysfs folder is named after its bus, ids and a sequence number; the
    // newest one of these ids whose node exists is this one.
    std::string found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        const auto device = std::filesystem::read_symlink(entry.path() / "device", error).filename().string();
        if (device.find(":03EB:2406.") != std::string::npos &&
            std::filesystem::exists("/dev" / entry.path().filename())) {
            found = "/dev/" + entry.path().filename().string();
        }
    }
    return found;
}

void UhidUnit::run() {
    // A full-speed USB unit's interrupt endpoint is polled once a millisecond, so its reports
    // reach the host one a millisecond: a unit that fell behind catches up by a few slots at
    // most, rather than bursting a backlog into the host's buffer.
    constexpr auto kPollInterval = std::chrono::microseconds(1000);
    constexpr auto kCatchUp = 4 * kPollInterval;
    auto nextSlot = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool slotOpen = now >= nextSlot;
        pollfd watched[] = {
            {stop_.get(), POLLIN, 0}, {uhid_.get(), POLLIN, 0}, {wire_->pollDescriptor(), POLLIN, 0}};
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(nextSlot - now);
        const timespec untilSlot{0, static_cast<long>(wait.count())};
        if (::ppoll(watched, slotOpen ? 3 : 2, slotOpen ? nullptr : &untilSlot, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[0].revents) {
            return;
        }
        if (watched[1].revents && !forwardToUnit()) {
            return;
        }
        if (slotOpen && watched[2].revents) {
            if (!forwardToHost()) {
                return;
            }
            nextSlot = std::max(nextSlot + kPollInterval, now - kCatchUp);
        }
    }
}

bool UhidUnit::forwardToUnit() {
    uhid_event event{};
    const ssize_t n = ::read(uhid_.get(), &event, sizeof event);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (event.type == UHID_OUTPUT) {
        ++framesReceived_;
        // hidraw passes the report id byte first, as the unit's wire carries it.
        wire_->writeFrame(std::span(event.u.output.data, event.u.output.size), std::chrono::seconds(1));
    } else if (event.type == UHID_GET_REPORT || event.type == UHID_SET_REPORT) {
        // The unit has no feature reports; a request left unanswered would hold the caller.
        uhid_event reply{};
        reply.type = event.type == UHID_GET_REPORT ? UHID_GET_REPORT_REPLY : UHID_SET_REPORT_REPLY;
        reply.u.get_report_reply.id = event.u.get_report.id;
        reply.u.get_report_reply.err = EIO;
        writeEvent(uhid_.get(), reply);
    }
    return true;
}

bool UhidUnit::forwardToHost() {
    HidFrame frame{};
    const HidReadStatus status = wire_->readFrame(frame);
    if (status != HidReadStatus::Frame) {
        return status == HidReadStatus::WouldBlock;
    }
    uhid_event event{};
    event.type = UHID_INPUT2;
    // The unit's reports carry no report id: the frame's first byte is not sent.
    std::copy(frame.begin() + 1, frame.end(), event.u.input2.data);
    event.u.input2.size = kHidFrameSize - 1;
    if (numbered_) {
        const uint64_t number = reportsSent_;
        for (size_t i = 0; i < 4; ++i) {
            event.u.input2.data[kNumberOffset + i] = static_cast<uint8_t>(number >> (8 * i));
        }
    }
    if (!writeEvent(uhid_.get(), event)) {
        return false;
    }
    ++reportsSent_;
    if (event.u.input2.data[0] == CMD_VALUES) {
        ++valuesSent_;
    }
    return true;
}
