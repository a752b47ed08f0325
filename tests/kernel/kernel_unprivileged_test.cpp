// Runs in the guest as a user without rights, while a simulated unit is plugged in through uhid
// (guest_session.sh starts it as root): the unit's node is listed but cannot be opened, as on a
// machine without the udev rule or outside the seat.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "hid_device.h"
#include "hidraw_backend.h"
#include "unique_fd.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

TEST(KernelUnprivileged, TheUnitIsListedButItsNodeIsRefused) {
    ASSERT_NE(::getuid(), 0u) << "this test must run without root rights";
    HidrawBackend backend;
    std::vector<HidInterfaceInfo> units;
    ASSERT_TRUE(waitUntil(
        [&] {
            units.clear();
            for (const auto& info : backend.enumerate()) {
                if (info.vendorId == kPedalVendorId && info.productId == kPedalProductId) {
                    units.push_back(info);
                }
            }
            return !units.empty();
        },
        10s))
        << "no unit is listed";
    UniqueFd direct(::open(units[0].path.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_FALSE(direct.valid());
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(backend.open(units[0].path), nullptr);
    EXPECT_EQ(HidDevice::openNewUnit(backend, {}), nullptr);
}

}  // namespace
