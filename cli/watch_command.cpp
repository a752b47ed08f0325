/*
 * Implements the watch command. It opens the chosen unit, then prints its three channels at the
 * requested rate in columns, wide or JSON form, and notes when readings stop and resume. The
 * sampling timer, the silence check and the pump passes all run inside session.waitUntil's event
 * loop. A signal sets `stopped` and interrupts that wait, and the command then returns success. If
 * the unit errs or leaves the device list, it returns a unit error.
 */
#include <QElapsedTimer>
#include <QTimer>
#include <utility>

#include "direct_unit_link.h"
#include "exit_codes.h"
#include "global.h"
#include "signal_pipe.h"
#include "tunewell.h"

namespace {

constexpr const char* kPedalNames[] = {"clutch", "brake", "throttle"};

// 65535 is full scale: 65535 gives 100.00 and 32768 gives 50.00.
double percentOf(int32_t value) {
    return value / 655.35;
}

enum class SampleForm { Columns, Wide, Json };

// The columns' heads, for 80 columns: a sample below them takes 71.
constexpr char kColumnsHead[] =
    "                clutch               brake               throttle\n"
    "    time    raw  cal %  out %    raw  cal %  out %    raw  cal %  out %\n";

std::string sampleLine(const HidDevice& unit, double seconds, SampleForm form) {
    // This array and kPedalNames are indexed by kClutch through kThrottle, so their orders must
    // match those constants.
    const Channel* channels[] = {&unit.clutchChannel, &unit.brakeChannel, &unit.throttleChannel};
    char text[512];
    // `length` counts the characters written so far; each later snprintf continues at text +
    // length with only the room that is left.
    int length = form == SampleForm::Json ? std::snprintf(text, sizeof text, "{\"time\":%.3f", seconds)
                                          : std::snprintf(text, sizeof text, "%8.3f", seconds);
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        const Channel& c = *channels[pedal];
        const char* name = kPedalNames[pedal];
        const double calibrated = percentOf(c.ChannelValueDeadZone);
        const double output = percentOf(c.ChannelValueCalculated);
        const auto left = sizeof text - static_cast<size_t>(length);
        switch (form) {
            case SampleForm::Json:
                length += std::snprintf(text + length, left,
                                        ",\"%s\":{\"raw\":%d,\"calibrated\":%.2f,\"output\":%.2f}", name,
                                        c.ChannelValue, calibrated, output);
                break;
            case SampleForm::Wide:
                length += std::snprintf(text + length, left, "  %s raw %5d calibrated %6.2f%% output %6.2f%%",
                                        name, c.ChannelValue, calibrated, output);
                break;
            case SampleForm::Columns:
                // Each pedal takes 2 + 5 + 1 + 6 + 1 + 6 = 21 characters. Three of them after the
                // 8-character time make the 71 that kColumnsHead is laid out for.
                length += std::snprintf(text + length, left, "  %5d %6.2f %6.2f", c.ChannelValue, calibrated,
                                        output);
                break;
        }
    }
    // Only JSON needs its object closed after the three pedals.
    return std::string(text) + (form == SampleForm::Json ? "}" : "");
}

// Says once when the unit stops sending its readings, and once when they come again: the lines
// printed meanwhile repeat the last readings.
class SilenceNotice {
public:
    // A unit streams many readings a second, repeats of resting pedals included.
    static constexpr std::chrono::milliseconds kSilence{500};

    SilenceNotice(UnitSession& session, TerminalMessages& messages, uint32_t serial)
        : session_(session), messages_(messages), serial_(serialText(serial)) {
        heard_.start();
        check_.callOnTimeout([this] { check(); });
        // Checking every 100 ms means silence is noted between 500 and 600 ms after the last new
        // value.
        check_.start(kSilence / 5);
    }

private:
    void check() {
        const int received = session_.valuesReceived();
        // received_ starts at -1, so the first check always counts as hearing the unit and starts
        // the silence clock from there.
        if (received != received_) {
            received_ = received;
            heard_.restart();
            // The "again" note is given only when silence had been reported.
            if (std::exchange(silent_, false)) {
                messages_.note("The unit " + serial_ + " sends its readings again.");
            }
        } else if (!silent_ && heard_.elapsed() >= kSilence.count()) {
            silent_ = true;
            messages_.note("The unit " + serial_ +
                           " has stopped sending its readings; the values shown are the last it sent.");
        }
    }

    UnitSession& session_;
    TerminalMessages& messages_;
    const std::string serial_;
    QTimer check_;
    QElapsedTimer heard_;
    int received_ = -1;
    bool silent_ = false;
};

}  // namespace

int watchCommand(CommandEnvironment& environment) {
    int exitCode = kExitSuccess;
    // On failure openChosenUnit has already set exitCode and told why.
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
    // The unit counts as gone when it flags an error or its shared pointer is no longer in
    // Global::deviceList.
    const auto gone = [&unit] {
        return unit->hasError || std::find(Global::deviceList.begin(), Global::deviceList.end(), unit) ==
                                     Global::deviceList.end();
    };
    const SampleForm form = environment.line.json   ? SampleForm::Json
                            : environment.line.wide ? SampleForm::Wide
                                                    : SampleForm::Columns;
    if (form == SampleForm::Columns) {
        std::fputs(kColumnsHead, environment.context.out);
    }
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const std::string line = sampleLine(*unit, clock.elapsed() / 1000.0, form);
        std::fprintf(environment.context.out, "%s\n", line.c_str());
        std::fflush(environment.context.out);
    });
    // `rate` is in samples per second, turned into whole milliseconds: 20 gives a line every 50
    // ms, and 3 gives 333 ms.
    sampler.start(1000 / environment.line.rate);
    const SilenceNotice silence(session, environment.messages, unit->serialNumber);
    // The caller is told only once sampling and the silence check are running.
    if (environment.context.commandStarted) {
        environment.context.commandStarted();
    }
    // The hour is only a bound on each wait; the loop waits again until a signal or the unit's
    // departure ends it.
    while (!stopped && !gone()) {
        session.waitUntil([&] { return stopped || gone(); }, std::chrono::hours(1));
    }
    if (!stopped) {
        environment.messages.note("The unit " + serialText(unit->serialNumber) + " went away.");
        return kExitUnitError;
    }
    return kExitSuccess;
}
