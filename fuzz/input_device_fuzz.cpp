// udev's properties of any input device plugged in, as the controller discovery reads them.
#include <string_view>

#include "input_device_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DeviceProperties properties =
        parseDeviceProperties(std::string_view(reinterpret_cast<const char*>(data), size));
    describeInputDevice(properties);
    return 0;
}
