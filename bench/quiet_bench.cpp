// What the running program costs while it sits beside a simulator: the main window with its own
// timers and event loop, its units' I/O threads, and simulated units streaming values reports.
//
//   quiet_bench [--row_seconds=10] [--rounds=5] [--loss_seconds=60] [--latency_seconds=10]
//               [benchmark flags]
//
// Run it under Xvfb with QT_QPA_PLATFORM=xcb to count what drawing to a real X server costs;
// without a platform it uses offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "floor_window.h"
#include "hid_environment.h"
#include "main_form.h"
#include "picture_box.h"
#include "thread_cpu.h"

// Last: Xlib's macros would rename Qt's identifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

int rowSeconds = 10;
int lossSeconds = 60;
int latencySeconds = 10;
int rounds = 5;

class SilentMessages : public MessageSink {
public:
    MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons) override {
        return MessageAnswer::Ok;
    }
};

// The main window that also adds up every values report its pump counted, second by second.
class CountingForm : public MainForm {
public:
    using MainForm::MainForm;
    void setDataRateText(const std::string& text) override {
        counted += pump().valuesReportCount;  // about to be shown and cleared
        MainForm::setDataRateText(text);
    }
    uint64_t countedSoFar() {
        pump().countRepeatedValues();
        return counted + static_cast<uint64_t>(pump().valuesReportCount);
    }

    uint64_t counted = 0;
};

void runEventLoopFor(std::chrono::milliseconds duration) {
    QTimer::singleShot(duration, [] { QApplication::exit(0); });
    QApplication::exec();
}

struct Session {
    Session(int units, int valuesPerSecond, bool minimised) {
        HidDevice::clearStopSignal();
        Global::reset();
        environment = HidEnvironment::simulated(units, valuesPerSecond);
        form = std::make_unique<CountingForm>(environment.backend, messages);
        if (minimised) {
            form->showMinimized();
        } else {
            form->show();
        }
        runEventLoopFor(std::chrono::milliseconds(1000));  // identified, loaded and streaming
    }
    ~Session() {
        form.reset();  // stops the I/O threads and waits for them
        Global::reset();
    }

    uint64_t valuesSent() const {
        uint64_t sent = 0;
        for (const auto& unit : environment.simulatedUnits) {
            sent += unit->valuesSent();
        }
        return sent;
    }

    SilentMessages messages;
    HidEnvironment environment;
    std::unique_ptr<CountingForm> form;
};

// Another client's window over the whole screen, fullscreen and active as a game's is; nothing
// without an X server. Set active here as a window manager would, so that a bare Xvfb serves.
class FullscreenGame {
public:
    FullscreenGame() : display_(XOpenDisplay(nullptr)) {
        if (!display_) {
            return;
        }
        const Screen* screen = DefaultScreenOfDisplay(display_);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                      static_cast<unsigned>(WidthOfScreen(screen)),
                                      static_cast<unsigned>(HeightOfScreen(screen)), 0, 0, 0);
        const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
        XMapRaised(display_, window_);
        XChangeProperty(display_, DefaultRootWindow(display_),
                        XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window_), 1);
        XSync(display_, False);
    }
    ~FullscreenGame() {
        if (display_) {
            XDestroyWindow(display_, window_);
            XDeleteProperty(display_, DefaultRootWindow(display_),
                            XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
            XCloseDisplay(display_);
        }
    }
    FullscreenGame(const FullscreenGame&) = delete;
    FullscreenGame& operator=(const FullscreenGame&) = delete;

    bool shown() const { return display_ != nullptr; }

private:
    Display* display_;
    Window window_ = 0;
};

// Shares of one core over a stretch of the event loop: the tool's own threads (window, I/O,
// whatever the toolkit starts), the simulated units' threads left out; and the X server's share in
// the same stretch, when the program draws to one.
struct CpuShares {
    double tool = 0;
    double window = 0;
    double io = 0;
    double xServer = 0;
};

CpuShares measureShares(std::chrono::seconds duration, int xServer) {
    // The process's own clock is read last before the stretch and first after it, so that the
    // reading of the others' clocks is not counted as the tool's.
    const double simulatedBefore = threadCpuSeconds("tunewell-sim");
    const double windowBefore = threadCpuSeconds(program_invocation_short_name);
    const double ioBefore = threadCpuSeconds("tunewell-io");
    const double xServerBefore = otherProcessCpuSeconds(xServer);
    const auto start = std::chrono::steady_clock::now();
    const double processBefore = processCpuSeconds();
    runEventLoopFor(duration);
    const double processAfter = processCpuSeconds();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double simulated = threadCpuSeconds("tunewell-sim") - simulatedBefore;
    CpuShares shares;
    shares.tool = 100.0 * (processAfter - processBefore - simulated) / wall;
    shares.window = 100.0 * (threadCpuSeconds(program_invocation_short_name) - windowBefore) / wall;
    shares.io = 100.0 * (threadCpuSeconds("tunewell-io") - ioBefore) / wall;
    shares.xServer = 100.0 * (otherProcessCpuSeconds(xServer) - xServerBefore) / wall;
    return shares;
}

void setShareCounters(benchmark::State& state, const CpuShares& shares, bool withXServer) {
    state.counters["tool_cpu_percent"] = shares.tool;
    state.counters["window_thread_percent"] = shares.window;
    state.counters["io_threads_percent"] = shares.io;
    if (withXServer) {
        state.counters["x_server_percent"] = shares.xServer;
    }
}

// The tool's share of one core in the cases of the program's life.
void BM_ToolCpuShare(benchmark::State& state) {
    const int units = static_cast<int>(state.range(0));
    const bool minimised = state.range(1) != 0;
    const bool frozen = state.range(2) != 0;
    const bool covered = state.range(3) != 0;
    const int xServer = xServerPid();
    if (covered && QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError(
            "a game covers the window on an X server: run under Xvfb with QT_QPA_PLATFORM=xcb");
        return;
    }
    for (auto _ : state) {
        Session session(units, 1000, minimised);
        for (const auto& unit : session.environment.simulatedUnits) {
            unit->setReadingsFrozen(frozen);
        }
        std::optional<FullscreenGame> game;
        if (covered) {
            game.emplace();
        }
        runEventLoopFor(std::chrono::milliseconds(200));  // the last moving readings painted
        setShareCounters(state, measureShares(std::chrono::seconds(rowSeconds), xServer), xServer > 0);
    }
    static const char* const kRows[] = {
        "no unit, window shown", "1 unit x 1000/s, window shown", "1 unit x 1000/s, window minimised",
        "4 units x 1000/s, window shown, readings frozen", "4 units x 1000/s, covered by a fullscreen game"};
    state.SetLabel(kRows[covered ? 4 : units == 0 ? 0 : units == 4 ? 3 : minimised ? 2 : 1]);
}
BENCHMARK(BM_ToolCpuShare)
    ->ArgNames({"units", "minimised", "frozen", "covered"})
    ->Args({4, 0, 0, 1})
    ->Args({4, 0, 1, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({0, 0, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Where the window shows a unit's graphs, for the floor to paint the same boxes.
FloorWindow::Layout floorLayoutOf(MainForm& form) {
    using Kind = FloorWindow::Kind;
    const auto& ui = form.ui;
    const PictureBox* const graphs[3][4] = {
        {ui.clutchDeadZoneGraph, ui.clutchInputGraph, ui.clutchOutputGraph, ui.clutchCurveGraph},
        {ui.brakeDeadZoneGraph, ui.brakeInputGraph, ui.brakeOutputGraph, ui.brakeCurveGraph},
        {ui.throttleDeadZoneGraph, ui.throttleInputGraph, ui.throttleOutputGraph, ui.throttleCurveGraph}};
    const Kind kinds[4] = {Kind::DeadZone, Kind::Input, Kind::Output, Kind::Curve};
    FloorWindow::Layout layout{form.size(), {}};
    for (int pedal = 0; pedal < 3; ++pedal) {
        for (int g = 0; g < 4; ++g) {
            const PictureBox* box = graphs[pedal][g];
            layout.boxes.push_back({kinds[g], pedal, QRect(box->mapTo(&form, QPoint()), box->size())});
        }
    }
    return layout;
}

// The floor, shown for a stretch.
CpuShares floorShares(const FloorWindow::Layout& layout, int xServer) {
    FloorWindow window(layout);
    window.show();
    runEventLoopFor(std::chrono::milliseconds(1000));
    return measureShares(std::chrono::seconds(rowSeconds), xServer);
}

FloorWindow::Layout windowLayout() {
    Session session(1, 1000, false);
    return floorLayoutOf(*session.form);
}

// The floor alone, for a profile of it.
void BM_FloorCpuShare(benchmark::State& state) {
    const int xServer = xServerPid();
    for (auto _ : state) {
        setShareCounters(state, floorShares(windowLayout(), xServer), xServer > 0);
    }
    state.SetLabel("floor: the least a window showing the graphs does");
}
BENCHMARK(BM_FloorCpuShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The program with four units streaming, window shown, against the floor: the least a window
// showing the same moving graphs does. Measured in turns, so that both see the same machine; the
// ratio is the median of the rounds', as a busy minute can double one round's figures.
void BM_ShownAgainstFloor(benchmark::State& state) {
    const int xServer = xServerPid();
    for (auto _ : state) {
        const FloorWindow::Layout layout = windowLayout();
        CpuShares floor;
        CpuShares shown;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            const CpuShares floorRound = floorShares(layout, xServer);
            CpuShares shownRound;
            {
                Session session(4, 1000, false);
                runEventLoopFor(std::chrono::milliseconds(200));
                shownRound = measureShares(std::chrono::seconds(rowSeconds), xServer);
            }
            ratios.push_back(shownRound.tool / floorRound.tool);
            for (auto [sum, one] : {std::pair(&floor, floorRound), std::pair(&shown, shownRound)}) {
                sum->tool += one.tool / rounds;
                sum->window += one.window / rounds;
                sum->io += one.io / rounds;
                sum->xServer += one.xServer / rounds;
            }
        }
        setShareCounters(state, shown, xServer > 0);
        state.counters["floor_percent"] = floor.tool;
        if (xServer > 0) {
            state.counters["floor_x_server_percent"] = floor.xServer;
        }
        state.counters["ratio_to_floor"] = percentile(ratios, 0.5);
        state.counters["ratio_lowest"] = percentile(ratios, 0);
        state.counters["ratio_highest"] = percentile(ratios, 1);
    }
    state.SetLabel("4 units x 1000/s, window shown, against the floor");
}
BENCHMARK(BM_ShownAgainstFloor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The floor in the same run: a thread that does nothing but wake once a millisecond.
void BM_BareWakeupEveryMillisecond(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["thread_cpu_percent"] = bareWakeupCpuPercent(std::chrono::seconds(rowSeconds));
    }
}
BENCHMARK(BM_BareWakeupEveryMillisecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Four units streaming for a long stretch: every values report a unit sent must have been counted
// by the pump, none lost on the way.
void BM_ReportsLostAtFourUnits(benchmark::State& state) {
    for (auto _ : state) {
        Session session(4, 1000, false);
        runEventLoopFor(std::chrono::seconds(lossSeconds));
        for (const auto& unit : session.environment.simulatedUnits) {
            unit->setValuesPerSecond(0);
        }
        // What is still on its way arrives within a few passes.
        for (int i = 0; i < 40 && session.form->countedSoFar() < session.valuesSent(); ++i) {
            runEventLoopFor(std::chrono::milliseconds(50));
        }
        uint64_t dropped = 0;
        for (const auto& unit : session.environment.simulatedUnits) {
            dropped += unit->valuesDropped();
        }
        const uint64_t sent = session.valuesSent();
        const uint64_t counted = session.form->countedSoFar();
        state.counters["seconds"] = lossSeconds;
        state.counters["reports_sent"] = static_cast<double>(sent);
        state.counters["reports_counted"] = static_cast<double>(counted);
        state.counters["reports_lost"] = static_cast<double>(sent - std::min(sent, counted)) + dropped;
        state.counters["dropped_by_unit"] = static_cast<double>(dropped);
    }
}
BENCHMARK(BM_ReportsLostAtFourUnits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The nine readings of a values report: they tell one report from the others for a long while,
// as the simulated pedals move at different speeds.
using Readings = std::array<int32_t, 9>;

Readings readingsOf(const Channel* const (&channels)[3]) {
    Readings r{};
    for (size_t i = 0; i < 3; ++i) {
        r[3 * i] = channels[i]->ChannelValue;
        r[3 * i + 1] = channels[i]->ChannelValueDeadZone;
        r[3 * i + 2] = channels[i]->ChannelValueCalculated;
    }
    return r;
}

// Records when the clutch's dead-zone bar, whose text shows every reading, finished painting,
// and which report's readings it showed.
class PaintWatch : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !Global::currentDevice) {
            return false;
        }
        watched->event(event);  // painted here, so that the time taken includes the paint
        const auto now = Clock::now();
        const HidDevice& dev = *Global::currentDevice;
        const Channel* const shown[3] = {&dev.clutchChannel, &dev.brakeChannel, &dev.throttleChannel};
        std::lock_guard lock(mutex);
        const auto sent = sendTimes.find(readingsOf(shown));
        if (sent != sendTimes.end()) {
            paints.push_back({sent->second, now});
        }
        return true;
    }

    void recordSent(const std::vector<uint8_t>& payload) {
        if (payload.empty() || payload[0] != CMD_VALUES) {
            return;
        }
        Payload p{};
        std::copy_n(payload.begin(), std::min(payload.size(), p.size()), p.begin());
        Channel c[3] = {Channel(0), Channel(1), Channel(2)};
        for (auto& channel : c) {
            decodeChannelValues(channel, p);
        }
        const Channel* const sent[3] = {&c[0], &c[1], &c[2]};
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        sendTimes.emplace(readingsOf(sent), now);
        sendOrder.push_back(now);
    }

    // For every report sent: until the first paint that showed it or a later one.
    std::vector<double> reportToPaintMs() {
        std::lock_guard lock(mutex);
        std::vector<double> latencies;
        auto paint = paints.begin();
        for (const auto sent : sendOrder) {
            while (paint != paints.end() && paint->shownSent < sent) {
                ++paint;
            }
            if (paint == paints.end()) {
                break;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(paint->at - sent).count());
        }
        return latencies;
    }

    // How old the shown readings were when their paint ended.
    std::vector<double> shownAgeMs() {
        std::lock_guard lock(mutex);
        std::vector<double> ages;
        for (const auto& p : paints) {
            ages.push_back(std::chrono::duration<double, std::milli>(p.at - p.shownSent).count());
        }
        return ages;
    }

    struct Paint {
        Clock::time_point shownSent;
        Clock::time_point at;
    };
    std::mutex mutex;
    std::map<Readings, Clock::time_point> sendTimes;
    std::vector<Clock::time_point> sendOrder;
    std::vector<Paint> paints;
};

// One unit streaming 1000 values reports per second, window shown: from the moment the unit sent
// a values report to the end of the first paint of the dead-zone bar that showed it (or a later
// one), and how old the shown readings are when painted.
void BM_ValuesReportToGraphPainted(benchmark::State& state) {
    for (auto _ : state) {
        PaintWatch watch;
        Session session(1, 0, false);
        const auto& unit = session.environment.simulatedUnits[0];
        unit->setSendHook([&watch](const std::vector<uint8_t>& payload) { watch.recordSent(payload); });
        session.form->ui.clutchDeadZoneGraph->installEventFilter(&watch);
        unit->setValuesPerSecond(1000);
        runEventLoopFor(std::chrono::seconds(latencySeconds));
        session.form->ui.clutchDeadZoneGraph->removeEventFilter(&watch);
        unit->setSendHook(nullptr);
        const auto latencies = watch.reportToPaintMs();
        const auto ages = watch.shownAgeMs();
        state.counters["paints"] = static_cast<double>(ages.size());
        state.counters["median_ms"] = percentile(latencies, 0.5);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["shown_age_median_ms"] = percentile(ages, 0.5);
    }
}
BENCHMARK(BM_ValuesReportToGraphPainted)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Takes "--name=N" out of the arguments left after the benchmark library took its own.
void takeNumberFlag(int& argc, char** argv, const char* name, int& number) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            number = std::max(1, std::atoi(argv[i] + prefix.size()));
            std::memmove(argv + i, argv + i + 1, sizeof(char*) * static_cast<size_t>(argc - i));
            --argc;
            --i;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    takeNumberFlag(argc, argv, "row_seconds", rowSeconds);
    takeNumberFlag(argc, argv, "loss_seconds", lossSeconds);
    takeNumberFlag(argc, argv, "latency_seconds", latencySeconds);
    takeNumberFlag(argc, argv, "rounds", rounds);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
