// udev's HID_ID property of any device plugged in.
#include <string_view>

#include "hid_report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseHidId(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
