// Runs in the guest (tests/kernel/guest_runner.sh): controllers made through uinput, described by
// the real udev, read by the unchanged evdev backend.
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "controller_buttons.h"
#include "evdev_controller_backend.h"
#include "recording_controller_observer.h"
#include "test_input_devices.h"
#include "unique_fd.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Press = RecordingControllerObserver::Press;
using namespace test_input_devices;

// Packs the product into the high 16 bits and the vendor into the low 16: vendor 0x1234 with
// product 0x5678 gives 0x56781234. Both inputs are 16-bit, so the product of 65536 cannot overflow
// the 32-bit result.
uint32_t devPvidOf(uint16_t vendor, uint16_t product) {
    return uint32_t{product} * 65536u + vendor;
}

// Each test gets a fresh backend and observer, so no controller opened in one test is still known
// in the next.
class KernelControllers : public ::testing::Test {
protected:
    // The observer is registered before any serving, so it hears the first opens that udev's
    // announcements bring about.
    void SetUp() override { backend.addObserver(&observer); }

    // Serves the backend as the window thread does: udev's announcements and every open
    // controller's events, until the condition holds or the bound passes.
    bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
        // The deadline is fixed once, so the bound covers the whole wait and not each pass.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                // The condition is checked once more at the deadline, so a condition that came
                // true on the last pass still counts as success.
                return condition();
            }
            // The list is rebuilt on each pass because the observer's open descriptors change as
            // controllers come and go. Index 0 is always the hotplug descriptor, which is why the
            // controller loop below starts at 1.
            std::vector<pollfd> watched{{backend.hotplugDescriptor(), POLLIN, 0}};
            for (int descriptor : observer.open) {
                watched.push_back({descriptor, POLLIN, 0});
            }
            ::poll(watched.data(), watched.size(), 10);
            if (watched[0].revents & POLLIN) {
                backend.processHotplug();
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                // Any returned event counts, not only POLLIN, so a hang-up or error on a pulled
                // node is also handed to readController.
                if (watched[i].revents) {
                    backend.readController(watched[i].fd);
                }
            }
        }
        return true;
    }

    // True only for a known device on this path that is flagged as a controller. A keyboard or
    // mouse the backend knows about still gives false.
    bool opened(const std::string& path) {
        const auto known = backend.knownDevices();
        return std::any_of(known.begin(), known.end(),
                           [&](const InputDeviceInfo& d) { return d.path == path && d.isController; });
    }

    // The one descriptor the backend opened for a controller's node.
    int descriptorOf(const UinputDevice& device) {
        // Matches each open descriptor to the node by resolving its /proc/self/fd link. readlink
        // writes no terminator, so n serves as the length. A target longer than 63 characters
        // would be cut short and would not match. Returns -1 when no open descriptor points at the
        // node.
        for (int descriptor : observer.open) {
            char link[64];
            const std::string proc = "/proc/self/fd/" + std::to_string(descriptor);
            const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
            if (n > 0 && std::string(link, static_cast<size_t>(n)) == device.eventNode()) {
                return descriptor;
            }
        }
        return -1;
    }

    size_t pressCount(const Press& press) const {
        // Counts records equal to the given press, so a press told twice shows as 2.
        return static_cast<size_t>(std::count(observer.presses.begin(), observer.presses.end(), press));
    }

    EvdevControllerBackend backend;
    RecordingControllerObserver observer;
};

TEST_F(KernelControllers, OnlyThePadAndTheWheelAreOpenedWithTheirIdsFromTheKernel) {
    UinputDevice padDevice(pad()), wheelDevice(wheel()), keyboardDevice(keyboard()), mouseDevice(mouse());
    ASSERT_TRUE(serveUntil([&] { return opened(padDevice.eventNode()) && opened(wheelDevice.eventNode()); }))
        << "the pad or the wheel was not opened as a controller";
    // Every device has had its udev event by now; a few more passes show nothing else opens.
    serveUntil([] { return false; }, 500ms);
    // After the extra 500 ms pass, the count must be exactly 2. A third device opened late would
    // fail here even though both waits above succeeded.
    EXPECT_EQ(backend.openControllerCount(), 2u) << "only the pad and the wheel are controllers";
    EXPECT_FALSE(opened(keyboardDevice.eventNode()));
    EXPECT_FALSE(opened(mouseDevice.eventNode()));

    for (const UinputDevice* device : {&padDevice, &wheelDevice}) {
        // Opens the node separately and asks the kernel for its id, so the expected value comes
        // from the kernel and not from the test's own descriptions.
        UniqueFd node(::open(device->eventNode().c_str(), O_RDONLY | O_CLOEXEC));
        input_id id{};
        ASSERT_EQ(::ioctl(node.get(), EVIOCGID, &id), 0);
        const auto known = backend.knownDevices();
        const auto info = std::find_if(known.begin(), known.end(), [&](const InputDeviceInfo& d) {
            return d.path == device->eventNode();
        });
        ASSERT_NE(info, known.end());
        EXPECT_EQ(info->devPvid(), devPvidOf(id.vendor, id.product)) << device->eventNode();
    }
}

TEST_F(KernelControllers, APressFiresOnceHoweverLongItIsHeld) {
    UinputDevice padDevice(pad()), wheelDevice(wheel());
    ASSERT_TRUE(serveUntil([&] { return backend.openControllerCount() == 2; }));
    struct Case {
        UinputDevice* device;
        uint16_t key;
        uint16_t axis;
        Press press;
    };
    const Case cases[] = {
        {&padDevice,
         BTN_SOUTH,
         ABS_X,
         {devPvidOf(kPadVendor, kPadProduct), controllerButtonNumber(BTN_SOUTH)}},
        {&wheelDevice,
         BTN_TRIGGER_HAPPY3,
         ABS_WHEEL,
         {devPvidOf(kWheelVendor, kWheelProduct), controllerButtonNumber(BTN_TRIGGER_HAPPY3)}},
    };
    // Each case presses a key, moves an axis 20 times while it is held, then releases it. It waits
    // for the first press and then serves for another 300 ms, so a second report of the same press
    // has time to show up as a count of 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device->eventNode());
        c.device->key(c.key, true);
        for (int i = 0; i < 20; ++i) {
            // Values run 0, 50, …, 950, each a different position.
            c.device->axis(c.axis, i * 50);  // held while the axes move
        }
        c.device->key(c.key, false);
        ASSERT_TRUE(serveUntil([&] { return pressCount(c.press) >= 1; })) << "the press was not told";
        serveUntil([] { return false; }, 300ms);
        EXPECT_EQ(pressCount(c.press), 1u);
    }
}

TEST_F(KernelControllers, MovingAxesNeverWakeTheReader) {
    UinputDevice wheelDevice(wheel());
    ASSERT_TRUE(serveUntil([&] { return backend.openControllerCount() == 1; }));
    const int descriptor = descriptorOf(wheelDevice);
    ASSERT_GE(descriptor, 0);
    // The backend is not served here. Each report is followed by a poll with a zero timeout, so
    // any readiness caused by axis reports is seen at once. The queue is read when it is ready so
    // that one readable queue is not counted again on the next report.
    int wakeUps = 0;
    constexpr int kReports = 1000;
    for (int i = 0; i < kReports; ++i) {
        // The modulo keeps values in the range 0 to 1023, and the two axes move at different
        // rates.
        wheelDevice.emit(EV_ABS, ABS_WHEEL, i % 1024);
        wheelDevice.emit(EV_ABS, ABS_GAS, (i * 7) % 1024);
        wheelDevice.sync();
        pollfd watched{descriptor, POLLIN, 0};
        if (::poll(&watched, 1, 0) > 0) {
            ++wakeUps;
            backend.readController(descriptor);
        }
    }
    wheelDevice.key(BTN_TRIGGER_HAPPY1, true);
    pollfd watched{descriptor, POLLIN, 0};
    // The 5 s wait shows that the mask still lets a button through, so a zero wake-up count is not
    // explained by a reader that never wakes at all.
    const bool buttonWakes = ::poll(&watched, 1, 5000) > 0;
    std::printf("figure: wake-ups of the reader over %d axis reports: %d; a button: %s\n", kReports, wakeUps,
                buttonWakes ? "woke it" : "did not wake it");
    EXPECT_EQ(wakeUps, 0) << "EVIOCSMASK lets axis reports through";
    EXPECT_TRUE(buttonWakes) << "the mask keeps out the buttons too";
}

TEST_F(KernelControllers, AnOverflowedQueueIsResyncedFromTheKernelsKeyState) {
    UinputDevice padDevice(pad());
    ASSERT_TRUE(serveUntil([&] { return backend.openControllerCount() == 1; }));
    const uint32_t pvid = devPvidOf(kPadVendor, kPadProduct);
    // Far more button reports than the kernel keeps for a reader that is asleep.
    constexpr int kFlood = 600;
    // Even i presses and odd i releases, so 600 events make 300 presses of BTN_EAST (kFlood/2),
    // all sent while nothing is reading.
    for (int i = 0; i < kFlood; ++i) {
        padDevice.key(BTN_EAST, i % 2 == 0);
    }
    padDevice.key(BTN_NORTH, true);  // held when the reader wakes
    const int descriptor = descriptorOf(padDevice);
    ASSERT_GE(descriptor, 0);
    UniqueFd probe(::open(padDevice.eventNode().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(serveUntil([&] {
        return pressCount({pvid, controllerButtonNumber(BTN_NORTH)}) == 1;
    })) << "the button held at the overflow was not told";
    const size_t eastPresses = pressCount({pvid, controllerButtonNumber(BTN_EAST)});
    std::printf("figure: %d presses flooded while the reader slept, %zu told after SYN_DROPPED\n", kFlood / 2,
                eastPresses);
    // If fewer than 300 east presses were told, some were dropped, which shows the queue really
    // overflowed.
    EXPECT_LT(eastPresses, static_cast<size_t>(kFlood / 2)) << "the queue never overflowed";
    serveUntil([] { return false; }, 300ms);
    // 300 ms later, BTN_NORTH must still count 1: resyncing from the key state after the drop must
    // not report the held button a second time.
    EXPECT_EQ(pressCount({pvid, controllerButtonNumber(BTN_NORTH)}), 1u) << "told once, not again on resync";

    // A release followed by a new press must give a second count, which shows reading goes on
    // normally after the resync.
    padDevice.key(BTN_NORTH, false);
    padDevice.key(BTN_NORTH, true);
    EXPECT_TRUE(serveUntil([&] {
        return pressCount({pvid, controllerButtonNumber(BTN_NORTH)}) == 2;
    })) << "the reader did not go on after the overflow";
}

TEST_F(KernelControllers, HotPlugInAndOutAndAPathReusedByAnotherDevice) {
    auto padDevice = std::make_unique<UinputDevice>(pad());
    ASSERT_TRUE(serveUntil([&] { return opened(padDevice->eventNode()); }))
        << "a pad plugged in was not opened";
    const std::string path = padDevice->eventNode();
    // Unplugging must close the pad's descriptor and remove it from the observer's open set.
    padDevice->unplug();
    ASSERT_TRUE(serveUntil([&] { return backend.openControllerCount() == 0; }))
        << "a pad pulled out stayed open";
    EXPECT_TRUE(observer.open.empty());

    UinputDevice keyboardDevice(keyboard());
    // The test needs the kernel to hand the freed node to the keyboard. If it picks another node,
    // the test fails here instead of passing without checking reuse.
    ASSERT_EQ(keyboardDevice.eventNode(), path) << "the kernel gave the keyboard another node";
    serveUntil([] { return false; }, 500ms);
    // The 500 ms of serving lets the keyboard's udev event be handled, so this shows the backend
    // judges the new device on the old path afresh.
    EXPECT_FALSE(opened(path)) << "the keyboard on the pad's old node was opened as a controller";

    UinputDevice wheelDevice(wheel());
    ASSERT_TRUE(serveUntil([&] { return opened(wheelDevice.eventNode()); })) << "a wheel plugged in later";
    wheelDevice.key(BTN_TRIGGER_HAPPY2, true);
    EXPECT_TRUE(serveUntil([&] {
        return pressCount(
                   {devPvidOf(kWheelVendor, kWheelProduct), controllerButtonNumber(BTN_TRIGGER_HAPPY2)}) == 1;
    }));
}

}  // namespace
