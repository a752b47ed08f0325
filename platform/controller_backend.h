#pragma once

#include <linux/input.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller_event_decoder.h"
#include "input_device_properties.h"
#include "unique_fd.h"

// Events taken from a controller in one read; a simulated pad sends no more at once.
inline constexpr size_t kControllerReadBatch = 64;

// An opened controller's event stream.
class ControllerStream {
public:
    virtual ~ControllerStream() = default;
    // Readable when events wait, and when the device is gone.
    virtual int descriptor() const = 0;
    // Takes waiting events without blocking: how many, 0 when none wait, nullopt when the device is gone.
    virtual std::optional<size_t> read(std::span<input_event> events) = 0;
    // Which keys are down now, as the device itself keeps them.
    virtual KeyBits keyState() = 0;
};

// An event stream on a descriptor that delivers whole input_event records.
class FdControllerStream : public ControllerStream {
public:
    FdControllerStream(UniqueFd fd, ControllerEventDecoder::KeyStateReader readKeys);
    int descriptor() const override { return fd_.get(); }
    std::optional<size_t> read(std::span<input_event> events) override;
    KeyBits keyState() override { return readKeys_(); }

private:
    UniqueFd fd_;
    ControllerEventDecoder::KeyStateReader readKeys_;
};

// What the hot-plug descriptor announced since it was last taken.
struct HotplugChanges {
    bool added = false;                // some device arrived: look for new ones
    std::vector<std::string> removed;  // paths of devices that left
};

// What opening a controller gave: its stream, or the errno that refused it.
struct ControllerOpenResult {
    std::unique_ptr<ControllerStream> stream;
    int error = 0;
};

// The input devices of one platform, each known once by its path. Controllers are opened and
// read; every other device is remembered and never read. Observers learn, in registration
// order, which descriptors to watch and which buttons were pressed.
class ControllerBackend {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void controllerOpened(int descriptor) = 0;
        virtual void controllerClosing(int descriptor) = 0;  // the descriptor closes right after
        virtual void controllerButtonPressed(uint32_t devPvid, uint32_t button) = 0;
    };

    virtual ~ControllerBackend() = default;

    void addObserver(Observer* observer) { observers_.push_back(observer); }
    void removeObserver(Observer* observer);

    // Opens every controller not yet known and remembers every other new device. A controller
    // that cannot be opened stays unknown and is tried again at the next arrival. Buttons held
    // at opening are told as pressed.
    void findDevices();
    // Reads what the controller on `descriptor` sent and tells its presses, each report's in
    // button order. A controller that fails to read is closed and forgotten, so it is opened
    // again when it comes back.
    void readController(int descriptor);
    // Takes what the hot-plug descriptor announced: forgets devices that left, finds new ones.
    void processHotplug();
    virtual int hotplugDescriptor() const = 0;  // -1 when hot-plug is not seen

    std::vector<InputDeviceInfo> knownDevices() const;
    // Controllers that are there but the user may not read (EACCES, EPERM), as the last search
    // found them; they are tried again at every arrival.
    const std::vector<InputDeviceInfo>& unreadableControllers() const { return unreadable_; }
    size_t openControllerCount() const;

protected:
    virtual std::vector<InputDeviceInfo> enumerate() = 0;
    virtual ControllerOpenResult open(const InputDeviceInfo& device) = 0;
    virtual HotplugChanges takeHotplug() = 0;

private:
    struct KnownDevice {
        InputDeviceInfo info;
        std::unique_ptr<ControllerStream> stream;  // set while a controller is open
        std::unique_ptr<ControllerEventDecoder> decoder;
    };
    using KnownDevices = std::vector<KnownDevice>;
    struct Press {
        uint32_t devPvid, button;
    };

    void forget(KnownDevices::iterator device);
    void tell(const std::vector<Press>& pressed);

    std::vector<Observer*> observers_;
    KnownDevices devices_;
    std::vector<InputDeviceInfo> unreadable_;
};
