#include "hidraw_backend.h"

#include <fcntl.h>

#include <cerrno>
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
void forEachHidraw(const UdevMonitor& udev, Visit visit) {
    udev.forEachDevice("hidraw", nullptr, [&](udev_device* device) {
        if (auto node = describe(device)) {
            visit(*node);
        }
    });
}

}  // namespace

std::vector<HidInterfaceInfo> HidrawBackend::enumerate() {
    std::vector<HidInterfaceInfo> found;
    forEachHidraw(udev_, [&](const HidrawNode& node) { found.push_back(node.info); });
    return found;
}

HidOpenResult HidrawBackend::open(const std::string& path) {
    std::optional<bool> numbered;
    forEachHidraw(udev_, [&](const HidrawNode& node) {
        if (node.info.path == path) {
            numbered = node.numberedReports;
        }
    });
    if (!numbered) {
        return {nullptr, ENODEV};
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return {nullptr, errno};
    }
    return {std::make_unique<FdHidHandle>(std::move(fd), *numbered), 0};
}

int HidrawBackend::arrivalDescriptor() const {
    return udev_.descriptor();
}

int HidrawBackend::takeArrivals() {
    int arrivals = 0;
    udev_.receive([&](udev_device* device) {
        const char* action = udev_device_get_action(device);
        // A rule that changes the node's permissions comes as "change" (udevadm trigger).
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0)) {
            ++arrivals;
        }
    });
    return arrivals;
}
