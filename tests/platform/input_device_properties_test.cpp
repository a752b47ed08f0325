/*
 * Checks how device properties, read as KEY=value lines, become an input device description. The
 * description holds the event node path, whether the device counts as a controller, its combined
 * vendor and product number and its name. The first test loads fixture files for several kinds of
 * device, and the second uses short inline texts to show which lines must be present and well
 * formed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "input_device_properties.h"

namespace {

// Loads TUNEWELL_TEST_DATA/input_devices/<name>.properties whole and parses it.
DeviceProperties fixture(const std::string& name) {
    std::ifstream file(std::string(TUNEWELL_TEST_DATA) + "/input_devices/" + name + ".properties");
    std::stringstream text;
    text << file.rdbuf();
    return parseDeviceProperties(text.str());
}

struct DeviceCase {
    const char* fixture;
    const char* path;
    bool isController;
    uint32_t devPvid;
    const char* name;  // as a notice names the device
};

TEST(InputDeviceProperties, OnlyJoysticksAndGamePadsOtherThanThePedalUnitAreControllers) {
    // Keyboards, mice and the pedal unit are still described, with path and devPvid, but none of
    // them counts as a controller.
    const DeviceCase cases[] = {
        {"game_pad", "/dev/input/event17", true, 0x0002'0ABC, "Generic USB Gamepad"},
        {"wheel", "/dev/input/event18", true, 0x0101'0DEF, "Racing Wheel"},
        {"keyboard", "/dev/input/event3", false, 0x0011'1A2B, nullptr},
        {"mouse", "/dev/input/event4", false, 0x0022'1A2B, nullptr},
        {"pedal_unit", "/dev/input/event19", false, 0x2406'03EB, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto info = describeInputDevice(fixture(c.fixture));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->path, c.path);
        EXPECT_EQ(info->isController, c.isController);
        EXPECT_EQ(info->devPvid(), c.devPvid);
        // Names are compared only for controllers, the devices a notice names.
        if (c.name) {
            EXPECT_EQ(info->name, c.name);
        }
    }
}

TEST(InputDeviceProperties, NeedAnEventNodeAndAReadableInputId) {
    struct Case {
        const char* text;
        bool described, isController;
    };
    // Without a /dev/input/event node the device is not described at all. With one, a missing or
    // malformed PRODUCT, or ID_INPUT_JOYSTICK=0, leaves it described but not a controller.
    // Malformed means not four fields, a value past 16 bits such as 10000, or non-hex text. In the
    // last case, spaces and \r are trimmed and lines with an empty key or no '=' are skipped.
    const Case cases[] = {
        {"DEVNAME=/dev/input/js0\nID_INPUT_JOYSTICK=1\nPRODUCT=3/abc/2/111", false, false},
        {"ID_INPUT_JOYSTICK=1\nPRODUCT=3/abc/2/111", false, false},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=1\nPRODUCT=3/abc/2/111", true, true},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=1", true, false},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=1\nPRODUCT=3/abc/2", true, false},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=1\nPRODUCT=3/abc/2/111/7", true, false},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=1\nPRODUCT=3/10000/2/111", true, false},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=1\nPRODUCT=3/xyz/2/111", true, false},
        {"DEVNAME=/dev/input/event5\nID_INPUT_JOYSTICK=0\nPRODUCT=3/abc/2/111", true, false},
        {"  DEVNAME=/dev/input/event5 \r\nID_INPUT_JOYSTICK=1\r\n=x\nnoise\nPRODUCT=3/abc/2/111\r\n", true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto info = describeInputDevice(parseDeviceProperties(c.text));
        ASSERT_EQ(info.has_value(), c.described);
        if (info) {
            EXPECT_EQ(info->isController, c.isController);
        }
    }
}

}  // namespace
