// A HID report descriptor as the kernel hands it over from any device plugged in.
#include "hid_report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseReportDescriptor({data, size});
    return 0;
}
