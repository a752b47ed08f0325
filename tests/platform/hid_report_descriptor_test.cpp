/*
 * Checks parseReportDescriptor and parseHidId. parseReportDescriptor walks a HID report descriptor
 * and returns the longest input and output report in bytes, with the report id byte counted, and
 * whether reports are numbered. It returns nothing when an item runs past the end. parseHidId
 * reads vendor and product from colon-separated hex text. The descriptors come from small byte
 * builders and from a binary file in the test data folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hid_report_descriptor.h"

namespace {

// Vendor-defined collection with one input and one output report of `count` bytes each.
std::vector<uint8_t> vendorDescriptor(uint8_t inputCount, uint8_t outputCount) {
    // Only the two report counts vary; with 8-bit fields each count is a byte count, so 64 input
    // bytes give an input length of 65.
    return {0x06, 0x00, 0xFF,                     // usage page (vendor)
            0x09, 0x01,                           // usage
            0xA1, 0x01,                           // collection (application)
            0x15, 0x00, 0x26, 0xFF,        0x00,  // logical 0..255
            0x75, 0x08,                           // report size 8
            0x09, 0x02, 0x95, inputCount,         // report count
            0x81, 0x02,                           // input
            0x09, 0x03, 0x95, outputCount,        // report count
            0x91, 0x02,                           // output
            0xC0};
}

// A game pad with numbered reports: id 1 has 16 buttons in, id 2 a 4-byte output.
const std::vector<uint8_t> kNumberedPad = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,  // generic desktop, game pad
                                           0x85, 0x01,                          // report id 1
                                           0x05, 0x09, 0x19, 0x01, 0x29, 0x10,  // buttons 1..16
                                           0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
                                           0x95, 0x10, 0x81, 0x02, 0x85, 0x02,  // report id 2
                                           0x75, 0x08, 0x95, 0x04, 0x91, 0x02,  // 4-byte output
                                           0xC0};

struct DescriptorCase {
    const char* name;
    std::vector<uint8_t> descriptor;
    uint16_t input, output;
    bool numbered;
};

// 65 for 64 data bytes shows that the id byte is counted even for unnumbered reports, while a
// descriptor without reports gives 0, not 1. On the numbered pad, 16 one-bit buttons make 2 bytes,
// 3 with the id, and the 4-byte output makes 5.
TEST(ReportDescriptor, GivesReportLengthsWithTheIdByte) {
    const DescriptorCase cases[] = {
        {"pedal unit: 64 bytes each way", vendorDescriptor(64, 64), 65, 65, false},
        {"64-byte interface of another device", vendorDescriptor(64, 63), 65, 64, false},
        {"numbered reports: the longest report of each kind", kNumberedPad, 3, 5, true},
        {"no reports at all", {0x06, 0x00, 0xFF, 0xA1, 0x01, 0xC0}, 0, 0, false},
        {"four-byte data item",
         {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x02, 0x00, 0x00, 0x00, 0x91, 0x02},
         0,
         3,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lengths = parseReportDescriptor(c.descriptor);
        ASSERT_TRUE(lengths.has_value());
        EXPECT_EQ(lengths->inputReportLength, c.input);
        EXPECT_EQ(lengths->outputReportLength, c.output);
        EXPECT_EQ(lengths->numberedReports, c.numbered);
    }
}

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> descriptorData(const char* name) {
    std::ifstream file(std::string(TUNEWELL_TEST_DATA "/descriptors/") + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Report sizes and counts of 2^32 - 1 overflowed the bit count, which then came out as the
// pedal unit's own 65 bytes.
TEST(ReportDescriptor, AbsurdSizesSaturateInsteadOfWrappingAround) {
    // Lengths that overflow must clamp to UINT16_MAX instead of wrapping to a small value that
    // looks plausible.
    const DescriptorCase cases[] = {
        {"sum wrapping around to 512 bits", descriptorData("overflowing_length_sum.bin"), 0, UINT16_MAX,
         false},
        {"one report of (2^32 - 1)^2 bits",
         {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},
         UINT16_MAX,
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops a missing data file from passing as a descriptor with no reports.
        ASSERT_FALSE(c.descriptor.empty());
        const auto lengths = parseReportDescriptor(c.descriptor);
        ASSERT_TRUE(lengths.has_value());
        EXPECT_EQ(lengths->inputReportLength, c.input);
        EXPECT_EQ(lengths->outputReportLength, c.output);
    }
}

TEST(ReportDescriptor, RefusesADescriptorWhoseLastItemRunsPastTheEnd) {
    auto descriptor = vendorDescriptor(64, 64);
    // Each input ends partway through an item's data, and every such cut must give no result
    // rather than partial lengths.
    const std::vector<uint8_t> truncations[] = {
        {descriptor.begin(), descriptor.begin() + 11},  // inside "26 FF 00"
        {0x06, 0x00},                                   // two-byte item with one byte
        {0xFE, 0x05, 0x00, 0x01},                       // long item announcing 5 data bytes
    };
    for (const auto& t : truncations) {
        EXPECT_FALSE(parseReportDescriptor(t).has_value());
    }
}

TEST(HidIdProperty, ReadsVendorAndProduct) {
    struct Case {
        const char* text;
        bool valid;
        uint16_t vendor, product;
    };
    // Vendor and product are the second and third hex fields. Lower-case hex is accepted, while a
    // value above 0xFFFF, non-hex text, a missing field or an empty one is refused.
    const Case cases[] = {
        {"0003:000003EB:00002406", true, 0x03EB, 0x2406},
        {"0005:0000045E:000002FD", true, 0x045E, 0x02FD},
        {"0003:000003eb:00002406", true, 0x03EB, 0x2406},
        {"0003:000003EB", false, 0, 0},
        {"0003:0001FFFF:00002406", false, 0, 0},
        {"0003:zz:00002406", false, 0, 0},
        {"", false, 0, 0},
        {"0003::", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ids = parseHidId(c.text);
        // Vendor and product are compared only when parsing succeeded.
        ASSERT_EQ(ids.has_value(), c.valid);
        if (ids) {
            EXPECT_EQ(ids->vendorId, c.vendor);
            EXPECT_EQ(ids->productId, c.product);
        }
    }
}

}  // namespace
