#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "channel.h"
#include "hid_backend.h"
#include "manual_reset_event.h"
#include "report_codec.h"
#include "simulated_hid_backend.h"

class FrameTrace;

// A pedal unit in software: it answers the reports the tool relies on, streams moving pedal
// readings, takes firmware transfers, and can be told to misbehave.
class SimulatedUnit : public SimulatedHidPeer {
public:
    enum class Behaviour {
        Normal,
        Silent,       // reads every frame, answers nothing, streams nothing
        Stalled,      // stops reading the wire, so the host's writes back up
        ShortFrames,  // values reports cut to a few bytes
        Garbage,      // random frames between the values reports
    };
    enum class FirmwareBehaviour {
        Normal,
        StopAsking,  // takes the start report and never asks for a block
        AskTwice,    // asks for every block twice, as a confused unit would
        Vanish,      // drops the connection after a few blocks
    };

    struct Identity {
        uint16_t buildNum = 23;
        int year = 2019, month = 3, day = 7;
        uint32_t serialNum = 418;
    };

    SimulatedUnit(std::string name, int valuesPerSecond);
    ~SimulatedUnit() override;

    // The interface description a backend lists for this unit.
    HidInterfaceInfo interfaceInfo(const std::string& path) const;

    void connect(SimulatedHidWire wire) override;
    // Drops the wire as a unit does when it is pulled or resets; it can be opened again.
    void disconnect();

    void setBehaviour(Behaviour behaviour);
    void setFirmwareBehaviour(FirmwareBehaviour behaviour);
    void setIdentity(const Identity& identity);
    void setValuesPerSecond(int valuesPerSecond);
    // Keeps streaming the readings as they are now, as resting pedals do.
    void setReadingsFrozen(bool frozen);
    // Sends one payload as it is, whatever its length; for reports the unit would not make itself.
    void sendRaw(std::vector<uint8_t> payload);
    // While held, the unit takes every frame in but keeps its answers back; releasing sends them in
    // order. Lets a test see the host act on its own frames before the unit can have answered.
    void holdAnswers();
    void releaseAnswers();

    // What the unit has seen and holds; safe to call from any thread.
    std::vector<HidFrame> receivedFrames() const;
    bool waitForFrames(size_t count, std::chrono::milliseconds bound) const;
    bool stopFrameReceived() const;
    uint64_t valuesSent() const { return valuesSent_; }
    uint64_t valuesDropped() const { return valuesDropped_; }
    Channel unitChannel(int index) const;   // the settings the unit applies now
    Channel savedChannel(int index) const;  // the settings it keeps over a power cycle
    void setUnitChannel(const Channel& channel);
    std::vector<uint8_t> firmwareImage() const;
    bool firmwareComplete() const;  // the whole announced length arrived and its CRC-32 matched
    size_t connectionCount() const;
    void setSendHook(std::function<void(const std::vector<uint8_t>&)> hook);  // sees every sent payload
    // Takes the settings kept in the file, if there is one, and keeps them there from now on, so
    // that programs started one after another meet the same unit.
    void keepSettingsIn(const std::string& path);

    const std::string& name() const { return name_; }

private:
    void run();
    bool receiveFrame();  // false when nothing was waiting
    void handleFrame(const HidFrame& frame);
    void handleFirmwareStart(const Payload& payload);
    void handleFirmwareData(const Payload& payload);
    void sendLocked(const std::vector<uint8_t>& payload, bool mayDrop);
    void answerLocked(std::vector<uint8_t> payload);
    void streamValuesLocked();
    void updateReadingsLocked(double seconds);
    void writeSettingsLocked() const;

    const std::string name_;
    mutable std::mutex mutex_;
    mutable std::condition_variable framesChanged_;
    SimulatedHidWire wire_;
    ManualResetEvent wake_;
    std::atomic<bool> quit_{false};

    Behaviour behaviour_ = Behaviour::Normal;
    FirmwareBehaviour firmwareBehaviour_ = FirmwareBehaviour::Normal;
    Identity identity_;
    std::array<Channel, 3> live_{Channel(0), Channel(1), Channel(2)};
    std::array<Channel, 3> saved_{Channel(0), Channel(1), Channel(2)};
    int valuesPerSecond_;
    bool readingsFrozen_ = false;
    std::chrono::steady_clock::time_point nextValues_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::vector<HidFrame> received_;
    bool stopFrameReceived_ = false;
    size_t connections_ = 0;
    std::atomic<uint64_t> valuesSent_{0};
    std::atomic<uint64_t> valuesDropped_{0};
    std::mt19937 random_{12345};
    std::function<void(const std::vector<uint8_t>&)> sendHook_;
    std::string settingsPath_;
    bool answersHeld_ = false;
    std::vector<std::vector<uint8_t>> heldAnswers_;

    struct FirmwareTransfer {
        bool active = false;
        bool complete = false;
        uint32_t length = 0;
        uint32_t crc = 0;
        std::vector<uint8_t> image;
        int blocks = 0;
    } firmware_;

    std::shared_ptr<FrameTrace> trace_;
    std::thread thread_;
};
