#include "hidraw_backend.h"

#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "fd_hid_handle.h"
#include "hid_report_descriptor.h"

namespace {

std::vector<uint8_t> readReportDescriptor(const char* hidSysPath) {
    std::ifstream file(std::string(hidSysPath) + "/report_descriptor", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct HidrawNode {
    HidInterfaceInfo info;
    bool numberedReports = false;
};

std::optional<HidrawNode> describe(udev_device* hidraw) {
    const char* node = udev_device_get_devnode(hidraw);
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!node || !hid) {
        return std::nullopt;
    }
    const char* hidId = udev_device_get_property_value(hid, "HID_ID");
    const auto ids = hidId ? parseHidId(hidId) : std::nullopt;
    const auto lengths = parseReportDescriptor(readReportDescriptor(udev_device_get_syspath(hid)));
    if (!ids || !lengths) {
        return std::nullopt;
    }
    HidrawNode result;
    result.info = {node, ids->vendorId, ids->productId, lengths->inputReportLength,
                   lengths->outputReportLength};
    result.numberedReports = lengths->numberedReports;
    return result;
}

template <typename Visit>
void forEachHidraw(udev* context, Visit visit) {
    udev_enumerate* enumeration = udev_enumerate_new(context);
    if (!enumeration) {
        return;
    }
    udev_enumerate_add_match_subsystem(enumeration, "hidraw");
    udev_enumerate_scan_devices(enumeration);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration)) {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!device) {
            continue;
        }
        if (auto node = describe(device)) {
            visit(*node);
        }
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumeration);
}

}  // namespace

HidrawBackend::HidrawBackend() : udev_(udev_new()) {
    if (!udev_) {
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

HidrawBackend::~HidrawBackend() {
    if (monitor_) {
        udev_monitor_unref(monitor_);
    }
    if (udev_) {
        udev_unref(udev_);
    }
}

std::vector<HidInterfaceInfo> HidrawBackend::enumerate() {
    std::vector<HidInterfaceInfo> found;
    if (udev_) {
        forEachHidraw(udev_, [&](const HidrawNode& node) { found.push_back(node.info); });
    }
    return found;
}

std::unique_ptr<HidHandle> HidrawBackend::open(const std::string& path) {
    std::optional<bool> numbered;
    if (udev_) {
        forEachHidraw(udev_, [&](const HidrawNode& node) {
            if (node.info.path == path) {
                numbered = node.numberedReports;
            }
        });
    }
    if (!numbered) {
        return nullptr;
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<FdHidHandle>(std::move(fd), *numbered);
}

int HidrawBackend::arrivalDescriptor() const {
    return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

int HidrawBackend::takeArrivals() {
    int arrivals = 0;
    if (!monitor_) {
        return 0;
    }
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action && std::strcmp(action, "add") == 0) {
            ++arrivals;
        }
        udev_device_unref(device);
    }
    return arrivals;
}
