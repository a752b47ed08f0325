/*
 * Plays a pedal unit on a worker thread that the constructor starts. run waits on the wake event
 * and, while a wire is attached, on its frame descriptor; it hands each host frame to handleFrame
 * and sends values reports on a steady-clock schedule between waits. Methods here that touch unit
 * state lock mutex_, and the ...Locked helpers and frame handlers run with it held. Replies go
 * through answerLocked, which can queue them while answers are held, then sendLocked, which
 * retries for a bounded time or drops values reports. Live and saved channels can be mirrored to a
 * settings file as six configuration reports, live first.
 */
#include "simulated_unit.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "crc32.h"
#include "frame_trace.h"
#include "hid_device.h"
#include "wait.h"

namespace {

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// A unit always sends whole reports; the codec builds only the bytes that carry something.
std::vector<uint8_t> fullReport(std::vector<uint8_t> payload) {
    // Pads with zeros up to kPayloadSize, so a one-byte command reply becomes a 64-byte report.
    payload.resize(kPayloadSize, 0);
    return payload;
}

// The unit's own response curve, from travel 0..1 to output 0..1 before the limit.
double applyCurve(const Channel& c, double t) {
    switch (c.CalcType) {
        case Exponential: {
            // Exponent is counted from kExponentZero in thousandths; k of 2 gives the power 1.2, k
            // of -2 gives 1/1.2, about 0.83, so the curve bends the other way.
            const double k = (c.Exponent - kExponentZero) / 1000.0;
            const double p = k >= 0 ? 1 + k / 10 : 1 / (1 - k / 10);
            return std::pow(t, p);
        }
        case OnePoint: {
            // Clamping the point's x into 0.001..0.999 keeps both divisions below nonzero; with px
            // 0.5 and py 0.2, t 0.25 gives 0.1 and t 0.75 gives 0.6.
            const double px = std::clamp(c.OnePointOffset / 1000.0, 0.001, 0.999);
            const double py = c.OnePointValue / 1000.0;
            return t <= px ? t / px * py : py + (t - px) / (1 - px) * (1 - py);
        }
        case MultiPoint: {
            // Ten equal segments whose inner nine points come from MultiPointArray in thousandths,
            // with fixed ends 0 and 1; t 0.35 gives pos 3.5, halfway between points 3 and 4.
            const double pos = t * 10;
            // The cap at 9 keeps t of 1 in the last segment, so at(10) is the end point rather
            // than past it.
            const int segment = std::min(static_cast<int>(pos), 9);
            auto at = [&](int i) { return i == 0 ? 0.0 : i == 10 ? 1.0 : c.MultiPointArray[i - 1] / 1000.0; };
            return at(segment) + (pos - segment) * (at(segment + 1) - at(segment));
        }
        default:
            // Any other calculation type passes travel through unchanged.
            return t;
    }
}

}  // namespace

SimulatedUnit::SimulatedUnit(std::string name, int valuesPerSecond)
    : name_(std::move(name)),
      valuesPerSecond_(valuesPerSecond),
      nextValues_(std::chrono::steady_clock::now()),
      trace_(FrameTrace::fromEnvironment()) {
    // Started in the body, after every member including start_ and trace_ has been built, since
    // run reads them at once.
    thread_ = std::thread(&SimulatedUnit::run, this);
}

SimulatedUnit::~SimulatedUnit() {
    // quit_ first, then the wake, so the blocked wait returns and the loop sees quit_ before the
    // join.
    quit_ = true;
    wake_.set();
    thread_.join();
}

HidInterfaceInfo SimulatedUnit::interfaceInfo(const std::string& path) const {
    return {path, kPedalVendorId, kPedalProductId, kPedalReportLength, kPedalReportLength};
}

void SimulatedUnit::connect(SimulatedHidWire wire) {
    std::lock_guard lock(mutex_);
    wire_ = std::move(wire);
    ++connections_;
    // A new connection starts with no firmware transfer, so a half-sent image never carries over.
    firmware_ = {};
    // Wakes run so that it adds the new wire's descriptor and begins streaming.
    wake_.set();
}

void SimulatedUnit::disconnect() {
    std::lock_guard lock(mutex_);
    wire_.reset();
    wake_.set();
}

void SimulatedUnit::setBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
    wake_.set();
}

void SimulatedUnit::setFirmwareBehaviour(FirmwareBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    firmwareBehaviour_ = behaviour;
}

void SimulatedUnit::setIdentity(const Identity& identity) {
    std::lock_guard lock(mutex_);
    identity_ = identity;
}

void SimulatedUnit::setValuesPerSecond(int valuesPerSecond) {
    std::lock_guard lock(mutex_);
    valuesPerSecond_ = valuesPerSecond;
    // Resets the schedule so the first report at the new rate goes out at once; a rate of zero or
    // less stops streaming in run.
    nextValues_ = std::chrono::steady_clock::now();
    wake_.set();
}

void SimulatedUnit::setReadingsFrozen(bool frozen) {
    std::lock_guard lock(mutex_);
    readingsFrozen_ = frozen;
}

void SimulatedUnit::sendRaw(std::vector<uint8_t> payload) {
    std::lock_guard lock(mutex_);
    // Neither queued by holdAnswers nor dropped: it waits up to 200 ms for room like any reply.
    sendLocked(payload, false);
}

void SimulatedUnit::holdAnswers() {
    std::lock_guard lock(mutex_);
    answersHeld_ = true;
}

void SimulatedUnit::releaseAnswers() {
    std::lock_guard lock(mutex_);
    answersHeld_ = false;
    // std::exchange empties the queue before sending, and the held payloads go out in the order
    // they were made.
    for (const auto& payload : std::exchange(heldAnswers_, {})) {
        sendLocked(payload, false);
    }
}

std::vector<HidFrame> SimulatedUnit::receivedFrames() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool SimulatedUnit::waitForFrames(size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // False when the bound passes before count frames arrived; handleFrame notifies after each
    // frame.
    return framesChanged_.wait_for(lock, bound, [&] { return received_.size() >= count; });
}

bool SimulatedUnit::stopFrameReceived() const {
    std::lock_guard lock(mutex_);
    return stopFrameReceived_;
}

Channel SimulatedUnit::unitChannel(int index) const {
    std::lock_guard lock(mutex_);
    // at throws for an index outside 0..2.
    return live_.at(static_cast<size_t>(index));
}

Channel SimulatedUnit::savedChannel(int index) const {
    std::lock_guard lock(mutex_);
    return saved_.at(static_cast<size_t>(index));
}

void SimulatedUnit::keepSettingsIn(const std::string& path) {
    std::lock_guard lock(mutex_);
    settingsPath_ = path;
    // The live channels, then the stored ones, each as its configuration report.
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        for (Channel* c : {&live_[0], &live_[1], &live_[2], &saved_[0], &saved_[1], &saved_[2]}) {
            Payload report{};
            if (std::fread(report.data(), 1, kConfigPayloadSize, file) == kConfigPayloadSize) {
                decodeConfig(*c, report);
            }
        }
        std::fclose(file);
    }
}

void SimulatedUnit::writeSettingsLocked() const {
    if (settingsPath_.empty()) {
        return;
    }
    // Written beside the target and renamed over it only after fclose succeeds, so a failed write
    // leaves the earlier file whole.
    const std::string written = settingsPath_ + ".new";
    std::FILE* file = std::fopen(written.c_str(), "wb");
    if (!file) {
        return;
    }
    for (const Channel* c : {&live_[0], &live_[1], &live_[2], &saved_[0], &saved_[1], &saved_[2]}) {
        const std::vector<uint8_t> report = encodeConfig(*c);
        std::fwrite(report.data(), 1, report.size(), file);
    }
    if (std::fclose(file) == 0) {
        std::rename(written.c_str(), settingsPath_.c_str());
    }
}

void SimulatedUnit::setUnitChannel(const Channel& channel) {
    std::lock_guard lock(mutex_);
    const auto index = static_cast<size_t>(channel.index());
    live_.at(index) = channel;
    // Sets both live and saved copies directly, with no report and no write to the settings file.
    saved_.at(index) = channel;
}

std::vector<uint8_t> SimulatedUnit::firmwareImage() const {
    std::lock_guard lock(mutex_);
    return firmware_.image;
}

bool SimulatedUnit::firmwareComplete() const {
    std::lock_guard lock(mutex_);
    return firmware_.complete;
}

size_t SimulatedUnit::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void SimulatedUnit::setSendHook(std::function<void(const std::vector<uint8_t>&)> hook) {
    std::lock_guard lock(mutex_);
    sendHook_ = std::move(hook);
}

void SimulatedUnit::run() {
    pthread_setname_np(pthread_self(), "tunewell-sim");
    while (!quit_) {
        // The wake event is index 0 and the wire index 1, which the checks after the wait rely on.
        std::vector<int> waitList{wake_.descriptor()};
        // Without a wake or a due report, quit_ is still checked at least once a second.
        std::chrono::milliseconds timeout{1000};
        {
            std::lock_guard lock(mutex_);
            // A stalled unit leaves the wire out of the wait, so the host's frames pile up unread.
            if (wire_.valid() && behaviour_ != Behaviour::Stalled) {
                waitList.push_back(wire_.frameDescriptor());
            }
            if (wire_.valid() && valuesPerSecond_ > 0 && behaviour_ != Behaviour::Silent &&
                behaviour_ != Behaviour::Stalled) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= nextValues_) {
                    streamValuesLocked();
                }
                // Rounded up so the wait never ends before the report is due, e.g. 2.3 ms gives 3
                // ms, then clamped to 0..1000 ms.
                timeout = std::chrono::ceil<std::chrono::milliseconds>(nextValues_ - now);
                timeout = std::clamp(timeout, std::chrono::milliseconds(0), std::chrono::milliseconds(1000));
            }
        }
        const int signalled = waitForAny(waitList, timeout);
        if (signalled == 0) {
            // Reset only when the event ended the wait; the next pass rebuilds the wait list from
            // the changed state.
            wake_.reset();
        }
        // A timeout returns to the top, where a due values report is sent.
        if (signalled != 1) {
            continue;
        }
        std::lock_guard lock(mutex_);
        // One frame per pass, so the streaming schedule is checked between frames.
        receiveFrame();
    }
    // A unit switched off with frames still on the wire (the host's stop report as the program
    // ends) takes them in first, so that what it saw is complete.
    std::lock_guard lock(mutex_);
    behaviour_ = Behaviour::Silent;  // switched off: it takes the frames in but answers none
    // Drains until nothing is waiting or the wire fails.
    while (receiveFrame()) {
    }
}

bool SimulatedUnit::receiveFrame() {
    if (!wire_.valid()) {
        return false;
    }
    HidFrame frame{};
    switch (wire_.receiveFrame(frame)) {
        case HidReadStatus::Frame:
            handleFrame(frame);
            return true;
        case HidReadStatus::Failed:
            // A failed read drops the wire, so later passes stop waiting on it until connect.
            wire_.reset();  // the host closed its handle
            return false;
        case HidReadStatus::WouldBlock:
            return false;
    }
    return false;
}

void SimulatedUnit::handleFrame(const HidFrame& frame) {
    if (trace_) {
        trace_->record(name_, "recv", frame);
    }
    // Every frame is recorded before any behaviour check, so a silent unit and the stop report
    // still show in receivedFrames.
    received_.push_back(frame);
    framesChanged_.notify_all();
    if (frame[0] == CMD_STOP) {
        stopFrameReceived_ = true;
        return;
    }
    if (behaviour_ == Behaviour::Silent) {
        return;
    }
    Payload payload;
    // The payload is the frame after its first byte, so payload[0] is the command.
    std::copy(frame.begin() + 1, frame.end(), payload.begin());
    switch (payload[0]) {
        case CMD_COMSTART: {
            // The build date goes in as 0; encodeIdentity gets the date as year, month and day
            // instead.
            const FirmwareIdentity id{identity_.serialNum, identity_.buildNum, 0};
            answerLocked(fullReport(encodeIdentity(id, identity_.year, identity_.month, identity_.day)));
            break;
        }
        case CMD_SETCONFIG: {
            // Only the live channel changes; saved changes only on a save command. Indexes above 2
            // are ignored.
            const int index = payload[1];
            if (index >= 0 && index < 3) {
                decodeConfig(live_[static_cast<size_t>(index)], payload);
                writeSettingsLocked();
            }
            break;
        }
        case CMD_LOADCONFIG:
            // Three reports, one per channel in index order, each carrying the load command code.
            for (const Channel& c : live_) {
                answerLocked(fullReport(encodeConfig(c, CMD_LOADCONFIG)));
            }
            break;
        case CMD_SAVECONFIG:
            // Copies, persists, and only then confirms.
            saved_ = live_;
            writeSettingsLocked();
            answerLocked(fullReport(encodeCommand(CMD_SAVECONFIG)));
            break;
        case CMD_UPDATESTART:
            handleFirmwareStart(payload);
            break;
        case CMD_UPDATEDATA:
            handleFirmwareData(payload);
            break;
        case CMD_UPDATECANCEL:
            // The bytes received so far and the complete flag stay as they were.
            firmware_.active = false;
            break;
        default:
            break;
    }
}

void SimulatedUnit::handleFirmwareStart(const Payload& payload) {
    const UpdateStart start = decodeUpdateStart(payload);
    // A new start clears the image, block count and complete flag of any earlier transfer.
    firmware_ = {};
    firmware_.active = true;
    firmware_.length = start.imageLength;
    firmware_.crc = start.imageCrc;
    if (firmwareBehaviour_ != FirmwareBehaviour::StopAsking) {
        // The start reply also asks for the first block; StopAsking takes the start but never
        // asks, leaving the host waiting.
        answerLocked(fullReport(encodeCommand(CMD_UPDATESTART)));
    }
}

void SimulatedUnit::handleFirmwareData(const Payload& payload) {
    if (!firmware_.active) {
        return;
    }
    // The bytes still owed, capped at a block: a 70-byte image takes 32, 32, then 6. Once the
    // image is whole, active is false and further blocks are ignored.
    const size_t n = std::min<size_t>(kFirmwareBlockSize, firmware_.length - firmware_.image.size());
    firmware_.image.insert(firmware_.image.end(), payload.begin() + 1,
                           payload.begin() + 1 + static_cast<long>(n));
    ++firmware_.blocks;
    if (firmware_.image.size() == firmware_.length) {
        firmware_.active = false;
        // Complete only when the length arrived and its CRC-32 equals the announced one.
        firmware_.complete = crc32Of(firmware_.image) == firmware_.crc;
    }
    // The count is per transfer, so the wire drops on the third block after any start, without a
    // reply.
    if (firmwareBehaviour_ == FirmwareBehaviour::Vanish && firmware_.blocks >= 3) {
        wire_.reset();
        return;
    }
    // The request after the last block tells the tool that everything arrived.
    answerLocked(fullReport(encodeCommand(CMD_UPDATESTART)));
    // The duplicate request goes only while blocks are still owed.
    if (firmwareBehaviour_ == FirmwareBehaviour::AskTwice && firmware_.active) {
        answerLocked(fullReport(encodeCommand(CMD_UPDATESTART)));
    }
}

void SimulatedUnit::answerLocked(std::vector<uint8_t> payload) {
    if (answersHeld_) {
        heldAnswers_.push_back(std::move(payload));
    } else {
        sendLocked(payload, false);
    }
}

void SimulatedUnit::sendLocked(const std::vector<uint8_t>& payload, bool mayDrop) {
    // hidraw never delivers an empty report.
    if (!wire_.valid() || payload.empty()) {
        return;
    }
    // The hook sees each payload before the send, including ones then dropped or given up.
    if (sendHook_) {
        sendHook_(payload);
    }
    // A unit the host does not read loses its values reports, as a full kernel buffer would;
    // replies wait a little for room.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mayDrop ? 0 : 200);
    while (!wire_.sendReport(payload)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (mayDrop) {
                ++valuesDropped_;
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (trace_) {
        trace_->record(name_, "send", payload);
    }
    if (mayDrop) {
        ++valuesSent_;
    }
}

void SimulatedUnit::updateReadingsLocked(double seconds) {
    static constexpr double frequencies[] = {0.21, 0.37, 0.53};
    for (size_t i = 0; i < live_.size(); ++i) {
        Channel& c = live_[i];
        // A raised cosine from 0 to 65535 at 0.21, 0.37 and 0.53 Hz for the three channels,
        // starting at 0 at start_.
        const double wave = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * frequencies[i] * seconds);
        c.ChannelValue = static_cast<int32_t>(std::lround(wave * 65535));
        const double span = c.CalibMax - c.CalibMin;
        // With CalibMin 1000, CalibMax 11000 and raw 6000, travel is 0.5; a zero span gives 0.
        const double travel = span != 0 ? clamp01((c.ChannelValue - c.CalibMin) / span) : 0.0;
        const double start = c.DeadZoneMin / 10000.0;
        const double end = 1 - c.DeadZoneMax / 10000.0;
        const double t =
            end > start ? clamp01((travel - start) / (end - start)) : (travel >= end ? 1.0 : 0.0);
        c.ChannelValueDeadZone = static_cast<int32_t>(std::lround(t * 65535));
        // BrakeOutputLimit, clamped to 0..1000, scales the curve in thousandths, so 800 caps the
        // output at 0.8.
        const double out = clamp01(applyCurve(c, t)) * std::clamp(c.BrakeOutputLimit, 0, 1000) / 1000.0;
        c.ChannelValueCalculated = static_cast<int32_t>(std::lround(out * 65535));
    }
}

void SimulatedUnit::streamValuesLocked() {
    const auto now = std::chrono::steady_clock::now();
    // Whole nanoseconds, e.g. 1000 a second gives 1,000,000; run calls this only with a positive
    // rate.
    const auto period = std::chrono::nanoseconds(1'000'000'000LL / valuesPerSecond_);
    // A unit that fell behind catches up, but not with a burst of stale readings.
    if (now - nextValues_ > std::chrono::milliseconds(100)) {
        nextValues_ = now;
    }
    // Smaller lags are caught up one report per missed period; the loop also stops if a send
    // dropped the wire.
    while (nextValues_ <= now && wire_.valid()) {
        if (!readingsFrozen_) {
            // Readings are taken at the scheduled time, not now, so the wave advances evenly
            // between reports.
            updateReadingsLocked(std::chrono::duration<double>(nextValues_ - start_).count());
        }
        std::vector<uint8_t> values = encodeValues({&live_[0], &live_[1], &live_[2]});
        if (behaviour_ == Behaviour::ShortFrames) {
            values.resize(7);
        }
        sendLocked(values, true);
        if (behaviour_ == Behaviour::Garbage) {
            // One to 64 random bytes, from a fixed seed so a run repeats.
            std::vector<uint8_t> garbage(1 + random_() % kPayloadSize);
            for (auto& b : garbage) {
                b = static_cast<uint8_t>(random_());
            }
            sendLocked(garbage, true);
        }
        nextValues_ += period;
    }
}
