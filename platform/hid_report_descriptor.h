#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Report lengths as the pedal protocol counts them: the longest report of each kind plus the
// report id byte, which is counted even when the device does not number its reports.
struct HidReportLengths {
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    bool numberedReports = false;
};

// Walks the short items of a report descriptor; nullopt when an item runs past the end.
std::optional<HidReportLengths> parseReportDescriptor(std::span<const uint8_t> descriptor);

struct HidIds {
    uint16_t vendorId = 0, productId = 0;
};

// Reads udev's HID_ID property, "bus:vendor:product" in hexadecimal (e.g. "0003:000003EB:00002406").
std::optional<HidIds> parseHidId(std::string_view property);
