#include <QElapsedTimer>
#include <QTimer>

#include "direct_unit_link.h"
#include "exit_codes.h"
#include "global.h"
#include "signal_pipe.h"
#include "tunewell.h"

namespace {

constexpr const char* kPedalNames[] = {"clutch", "brake", "throttle"};

double percentOf(int32_t value) {
    return value / 655.35;
}

std::string sampleLine(const HidDevice& unit, double seconds, bool json) {
    const Channel* channels[] = {&unit.clutchChannel, &unit.brakeChannel, &unit.throttleChannel};
    char text[512];
    int length = json ? std::snprintf(text, sizeof text, "{\"time\":%.3f", seconds)
                      : std::snprintf(text, sizeof text, "%8.3f", seconds);
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        const Channel& c = *channels[pedal];
        const auto left = sizeof text - static_cast<size_t>(length);
        length += json ? std::snprintf(text + length, left,
                                       ",\"%s\":{\"raw\":%d,\"calibrated\":%.2f,\"output\":%.2f}",
                                       kPedalNames[pedal], c.ChannelValue, percentOf(c.ChannelValueDeadZone),
                                       percentOf(c.ChannelValueCalculated))
                       : std::snprintf(text + length, left, "  %s raw %5d calibrated %6.2f%% output %6.2f%%",
                                       kPedalNames[pedal], c.ChannelValue, percentOf(c.ChannelValueDeadZone),
                                       percentOf(c.ChannelValueCalculated));
    }
    return std::string(text) + (json ? "}" : "");
}

}  // namespace

int watchCommand(CommandEnvironment& environment) {
    int exitCode = kExitSuccess;
    const std::shared_ptr<HidDevice> unit = environment.openChosenUnit(exitCode);
    if (!unit) {
        return exitCode;
    }
    DirectUnitLink& link = environment.directLink();
    UnitSession& session = link.session();
    bool stopped = false;
    SignalPipe signalPipe([&](int, bool) {
        stopped = true;
        session.interrupt();
    });
    const auto gone = [&unit] {
        return unit->hasError || std::find(Global::deviceList.begin(), Global::deviceList.end(), unit) ==
                                     Global::deviceList.end();
    };
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const std::string line = sampleLine(*unit, clock.elapsed() / 1000.0, environment.line.json);
        std::fprintf(environment.context.out, "%s\n", line.c_str());
        std::fflush(environment.context.out);
    });
    sampler.start(1000 / environment.line.rate);
    if (environment.context.commandStarted) {
        environment.context.commandStarted();
    }
    while (!stopped && !gone()) {
        session.waitUntil([&] { return stopped || gone(); }, std::chrono::hours(1));
    }
    if (!stopped) {
        environment.messages.note("The unit " + serialText(unit->serialNumber) + " went away.");
        return kExitUnitError;
    }
    return kExitSuccess;
}
