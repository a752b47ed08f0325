/*
 * Runs the window's communication pump without a window. The constructor watches the HID service
 * descriptor and, when the backend has one, the arrival descriptor, so every readable service
 * descriptor leads to one pump pass inside the Qt event loop. Requests such as openUnits,
 * readSettings and applySettings queue reports and then block in waitUntil. waitUntil is a local
 * event loop whose check runs again after each pump pass, until the check holds, the bound passes
 * or interrupt() ends it. Waits may nest: each one saves the outer check and interrupt hook and
 * puts them back when it returns.
 */
#include "unit_session.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "global.h"

// The array holds copies of the three channels in clutch, brake, throttle order, so changing it
// does not change the unit.
UnitSettings settingsOf(HidDevice& unit) {
    return {unit.clutchChannel, unit.brakeChannel, unit.throttleChannel};
}

// readSettings clears these flags before each request, so a set of flags left from an earlier
// answer cannot make this true.
bool settingsComplete(const HidDevice& unit) {
    return std::all_of(unit.settingsReceived.begin(), unit.settingsReceived.end(), [](bool r) { return r; });
}

UnitSession::UnitSession(HidBackend& backend, MessageSink& messages)
    : backend_(backend), pump_(backend, *this, messages) {
    // Resetting here and clearing a stop signal left by an earlier closeUnits lets a new session
    // start from scratch.
    Global::reset();
    HidDevice::clearStopSignal();
    serviceNotifier_ =
        std::make_unique<QSocketNotifier>(HidDevice::serviceDescriptor(), QSocketNotifier::Read);
    QObject::connect(serviceNotifier_.get(), &QSocketNotifier::activated, [this] { pumpOnce(); });
    // A negative descriptor means the backend offers no arrival events, and then plugged-in units
    // are not watched for.
    if (backend_.arrivalDescriptor() >= 0) {
        arrivalNotifier_ =
            std::make_unique<QSocketNotifier>(backend_.arrivalDescriptor(), QSocketNotifier::Read);
        QObject::connect(arrivalNotifier_.get(), &QSocketNotifier::activated,
                         [this] { backend_.processArrivals(); });
    }
    backend_.addObserver(&pump_);
}

UnitSession::~UnitSession() {
    closeUnits();
    backend_.removeObserver(&pump_);
}

HidDevice::List UnitSession::openUnits() {
    Global::firstSearch = true;
    pump_.findNewDevice();
    // With no units listed the check holds at once, so no waiting happens; otherwise this waits at
    // most kAnswerBound for every listed unit together.
    waitUntil(
        [] {
            return std::all_of(Global::deviceList.begin(), Global::deviceList.end(), [](const auto& unit) {
                return unit->identityReceived && settingsComplete(*unit);
            });
        },
        kAnswerBound);
    // Units that did not finish answering, or that flagged an error, stay in Global::deviceList
    // but are left out of the result.
    HidDevice::List answered;
    std::copy_if(Global::deviceList.begin(), Global::deviceList.end(), std::back_inserter(answered),
                 [](const auto& unit) {
                     return unit->identityReceived && settingsComplete(*unit) && !unit->hasError;
                 });
    return answered;
}

void UnitSession::closeUnits() {
    HidDevice::stopAllThreads();
    // A unit still held elsewhere keeps its thread past the reset; the stop signal is cleared
    // only once every thread has written its stop report, or that unit would never get it.
    for (const auto& unit : Global::deviceList) {
        // Each wait is bounded on its own, so with two units still running, closing can take up to
        // 8 seconds.
        unit->waitForThreadEnd(kThreadEndBound);
    }
    Global::reset();
    HidDevice::clearStopSignal();
    HidDevice::clearServiceRequest();
}

bool UnitSession::readSettings(HidDevice& unit, std::chrono::milliseconds bound) {
    // Only flags set by the answer to this CMD_LOADCONFIG count.
    unit.settingsReceived = {};
    unit.queueReport(encodeCommand(CMD_LOADCONFIG));
    return waitUntil([&unit] { return settingsComplete(unit) || unit.hasError; }, bound) && !unit.hasError;
}

bool UnitSession::applySettings(HidDevice& unit, const UnitSettings& settings, bool store) {
    for (const Channel& channel : settings) {
        unit.channel(channel.index()) = channel;
        queueConfigReport(unit, channel);
    }
    // The confirmation count is taken before the save command is queued, so only a confirmation
    // that arrives after it raises the count past `stored`.
    const int stored = unit.storeConfirmations;
    if (store) {
        unit.queueReport(encodeCommand(CMD_SAVECONFIG));
        if (!waitUntil([&] { return unit.storeConfirmations > stored || unit.hasError; }, kAnswerBound) ||
            unit.hasError) {
            return false;
        }
    }
    // Reading the settings back is how the unit proves it took them, even when nothing was stored.
    return readSettings(unit);
}

bool UnitSession::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    // Checking first avoids running an event loop for a condition that already holds.
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(bound);
    // This wait's check and interrupt hook replace the outer ones until loop.exec() returns.
    // Restoring them afterwards keeps an enclosing wait working.
    auto outerCheck = std::exchange(waitCheck_, [&] {
        if (done()) {
            loop.quit();
        }
    });
    auto outerInterrupt = std::exchange(interruptWait_, [&loop] { loop.quit(); });
    loop.exec();
    waitCheck_ = std::move(outerCheck);
    interruptWait_ = std::move(outerInterrupt);
    // Checking again, rather than trusting how the loop ended, gives true when the condition holds
    // just as the bound passes.
    return done();
}

int UnitSession::valuesReceived() {
    // Repeats are counted before the total is read, so a unit resting with unchanged values still
    // raises the count.
    pump_.countRepeatedValues();
    return pump_.valuesReportCount;
}

void UnitSession::interrupt() {
    if (interruptWait_) {
        interruptWait_();
    }
}

void UnitSession::pumpOnce() {
    // Off for the pass, so that a wait inside it cannot start another.
    serviceNotifier_->setEnabled(false);
    HidDevice::clearServiceRequest();
    pump_.pumpOnce();
    serviceNotifier_->setEnabled(true);
    // afterPass runs with the notifier enabled again, and before the wait check, so its effects
    // are seen by that check.
    if (afterPass) {
        afterPass();
    }
    if (waitCheck_) {
        waitCheck_();
    }
}

void UnitSession::updateUnitPages() {
    // Without a firmware transfer, device-list changes and block requests are ignored.
    if (firmwareTransfer) {
        firmwareTransfer->deviceListChanged(Global::deviceList);
    }
}

void UnitSession::serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes) {
    if (firmwareTransfer) {
        firmwareTransfer->serveFirmwareBlock(dev, recvBytes);
    }
}
