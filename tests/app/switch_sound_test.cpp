#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "program_run.h"
#include "x_desktop.h"

// Last: Xlib's macros would rename Qt's identifiers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;      // the sound's and the test sink's rate, so nothing is resampled
constexpr int kFrameBytes = 4;    // 16-bit stereo
constexpr int kSilencePeak = 16;  // of 32767: a null sink gives exact zeros, this leaves room

// A sound server of the test's own: PulseAudio with one null sink, in a private folder that no
// user's session ever looks in, so the test neither needs nor disturbs a desktop's sound.
class SoundServer {
public:
    SoundServer() {
        const std::string pulseaudio = findProgram("pulseaudio");
        if (pulseaudio.empty() || !folder_.isValid()) {
            return;
        }
        const QString script = folder_.filePath(QStringLiteral("server.pa"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(
            "load-module module-null-sink sink_name=tunewell_test rate=44100 channels=2\n"
            "set-default-sink tunewell_test\n"
            "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
            QFile::encodeName(socketPath()) + "\n");
        file.close();
        server_.emplace(
            std::vector<std::string>{pulseaudio, "-n", "-F", script.toStdString(), "--daemonize=no",
                                     "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr"},
            environment(), logPath());
        waitUntil([&] { return QFileInfo::exists(socketPath()) || server_->ended(); }, 20s);
    }

    bool running() { return server_ && !server_->ended() && QFileInfo::exists(socketPath()); }
    std::string log() const {
        QFile file(QString::fromStdString(logPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // What a client of this server (and of no other) needs; its cookie and state stay here too.
    std::map<std::string, std::string> environment() const {
        const std::string home = folder_.path().toStdString();
        return {{"PULSE_SERVER", "unix:" + socketPath().toStdString()},
                {"PULSE_COOKIE", home + "/cookie"},
                {"HOME", home},
                {"XDG_RUNTIME_DIR", home},
                {"XDG_CONFIG_HOME", home},
                {"PATH", "/usr/bin:/bin"}};
    }

private:
    QString socketPath() const { return folder_.filePath(QStringLiteral("native")); }
    std::string logPath() const { return folder_.filePath(QStringLiteral("server.log")).toStdString(); }

    QTemporaryDir folder_;
    std::optional<ProgramRun> server_;
};

// Everything the null sink plays, as 16-bit stereo at 44.1 kHz, into a file that grows in real time.
class SinkRecording {
public:
    SinkRecording(const SoundServer& server, const QString& path) : path_(path) {
        const std::string parec = findProgram("parec");
        if (parec.empty()) {
            return;
        }
        recorder_.emplace(
            std::vector<std::string>{parec, "--device=tunewell_test.monitor", "--raw", "--format=s16le",
                                     "--channels=2", "--rate=44100", "--latency-msec=10", path.toStdString()},
            server.environment());
    }

    // Frames recorded so far: the null sink is clocked in real time, so this is the sink's "now",
    // give or take the recorder's latency.
    qint64 frames() const { return QFileInfo(path_).size() / kFrameBytes; }
    bool waitForFrames(qint64 count) const {
        return waitUntil([&] { return frames() >= count; }, 10s);
    }

    // The left channel of frames [from, to).
    std::vector<int16_t> left(qint64 from, qint64 to) const {
        QFile file(path_);
        std::vector<int16_t> samples;
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from * kFrameBytes)) {
            return samples;
        }
        const QByteArray bytes = file.read((to - from) * kFrameBytes);
        for (qsizetype at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
            int16_t sample = 0;
            std::memcpy(&sample, bytes.constData() + at, sizeof sample);
            samples.push_back(sample);
        }
        return samples;
    }

private:
    QString path_;
    std::optional<ProgramRun> recorder_;
};

// The "switch" sound's left channel, from the WAV file the program embeds.
std::vector<int16_t> switchSoundSamples() {
    QFile file(QStringLiteral(TUNEWELL_SWITCH_SOUND));
    std::vector<int16_t> samples;
    if (!file.open(QIODevice::ReadOnly)) {
        return samples;
    }
    const QByteArray wav = file.readAll();
    const qsizetype data = wav.indexOf("data");
    for (qsizetype at = data + 8; data >= 0 && at + kFrameBytes <= wav.size(); at += kFrameBytes) {
        int16_t sample = 0;
        std::memcpy(&sample, wav.constData() + at, sizeof sample);
        samples.push_back(sample);
    }
    return samples;
}

struct Level {
    int peak = 0;
    double rms = 0;
};

Level levelOf(const std::vector<int16_t>& samples) {
    Level level;
    double sum = 0;
    for (const int16_t s : samples) {
        level.peak = std::max(level.peak, std::abs(static_cast<int>(s)));
        sum += static_cast<double>(s) * s;
    }
    level.rms = samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
    return level;
}

struct Match {
    qint64 at = -1;
    double correlation = 0;
};

// Where in [from, to) of `recorded` the sound's first `length` samples are most alike, and how
// alike (the normalised correlation: 1 for the same samples).
Match bestMatch(const std::vector<int16_t>& recorded, const std::vector<int16_t>& sound, size_t length,
                qint64 from, qint64 to) {
    length = std::min(length, sound.size());
    double soundEnergy = 0;
    for (size_t i = 0; i < length; ++i) {
        soundEnergy += static_cast<double>(sound[i]) * sound[i];
    }
    Match best;
    for (qint64 at = std::max<qint64>(0, from); at < to; ++at) {
        if (length == 0 || at + static_cast<qint64>(length) > static_cast<qint64>(recorded.size())) {
            break;
        }
        double product = 0, energy = 0;
        for (size_t i = 0; i < length; ++i) {
            const double r = recorded[static_cast<size_t>(at) + i];
            product += r * sound[i];
            energy += r * r;
        }
        const double correlation = energy > 0 ? product / std::sqrt(energy * soundEnergy) : 0;
        if (correlation > best.correlation) {
            best = {at, correlation};
        }
    }
    return best;
}

// Where in `recorded` the sound starts: matched with its first 100 ms around the first sample
// that stands out of the silence.
Match findSound(const std::vector<int16_t>& recorded, const std::vector<int16_t>& sound) {
    const auto loud = std::find_if(recorded.begin(), recorded.end(), [](int16_t s) {
        return std::abs(static_cast<int>(s)) > 8 * kSilencePeak;
    });
    if (loud == recorded.end()) {
        return {};
    }
    const qint64 first = loud - recorded.begin();
    return bestMatch(recorded, sound, kRate / 10, first - 2000, first + 2001);
}

// Writes the preferences the program reads at start: F7 lowers the maximum brake force with the
// sound, F8 the brake curve's exponent without it.
bool writePreferences(const QString& configFolder) {
    if (!QDir().mkpath(configFolder + "/Quorvane")) {
        return false;
    }
    QFile file(configFolder + "/Quorvane/Tunewell.reg");
    return file.open(QIODevice::WriteOnly) &&
           file.write(
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Quorvane]\r\n"
               "\"Key_MAXBRAKEFORCE\"=hex:00,00,00,00,76,00,00,00,00,00,00,00,00,00,00,00,00,00,"
               "64,00,00,00,03\r\n"
               "\"Key_EXP_BRK\"=hex:00,00,00,00,77,00,00,00,00,00,00,00,00,00,00,00,00,00,"
               "64,00,00,00,00\r\n") > 0;
}

class SwitchSoundTest : public ProgramTest {
protected:
    void SetUp() override {
        if (findProgram("pulseaudio").empty() || findProgram("parec").empty()) {
            GTEST_SKIP() << "pulseaudio and parec are not installed (scripts/install-deps.sh installs them)";
        }
        ASSERT_FALSE(x.display().empty()) << "Xvfb started";
        ASSERT_TRUE(sound.running()) << sound.log();
        display = XOpenDisplay(x.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) {
            XCloseDisplay(display);
        }
    }

    // Presses and releases a key as another X client; the recording's frame count at the release.
    qint64 strike(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        return recording->frames();
    }

    // Brake configuration reports the unit received: one more for every step.
    int brakeReports() const { return framesReceived("00 03 01"); }

    std::string programLog() const {
        QFile file(runtime.filePath(QStringLiteral("program.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // The program on the test's X and sound servers, with the sink recorded from before it
    // starts; returns once its unit has loaded.
    void startProgram() {
        ASSERT_TRUE(writePreferences(config.path()));
        recording.emplace(sound, runtime.filePath(QStringLiteral("sink.raw")));
        ASSERT_TRUE(recording->waitForFrames(kRate / 10)) << "the sink's monitor is being recorded";
        auto variables = environment();
        for (const auto& [name, value] : sound.environment()) {
            if (name.rfind("PULSE_", 0) == 0) {
                variables[name] = value;
            }
        }
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["DISPLAY"] = x.display();
        variables["TUNEWELL_DEBUG_OUTPUT"] = "1";
        program.emplace(variables, runtime.filePath(QStringLiteral("program.log")).toStdString());
        ASSERT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s)) << programLog();
    }

    // Strikes F8, which steps without the sound, until a step reaches the unit: its keys and its
    // unit are ready then. The frame count at the last release.
    qint64 strikeUntilKeysAreSeen() {
        qint64 release = -1;
        const bool seen = waitUntil(
            [&] {
                const int before = brakeReports();
                release = strike(XK_F8);
                return waitUntil([&] { return brakeReports() > before; }, 1s);
            },
            20s);
        EXPECT_TRUE(seen) << "F8 stepped the brake curve's exponent\n" << programLog();
        return seen ? release : -1;
    }

    void endProgram() {
        program->signal(SIGTERM);
        EXPECT_TRUE(exitedWithZero(program->ended(20s)));
        EXPECT_EQ(programLog().find("no audio output device"), std::string::npos) << programLog();
    }

    XvfbServer x;
    SoundServer sound;
    Display* display = nullptr;
    std::optional<SinkRecording> recording;
    std::optional<ProgramRun> program;
};

// A step of a parameter with "Sound Notify" set plays the "switch" sound on the desktop's sound
// server; a step of one without it plays nothing.
TEST_F(SwitchSoundTest, AStepPlaysTheSoundOnlyWithTheFlagSet) {
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Without the flag: the step is sent, the sink stays silent.
    const qint64 quietRelease = strikeUntilKeysAreSeen();
    ASSERT_GE(quietRelease, 0);
    ASSERT_TRUE(recording->waitForFrames(quietRelease + kRate));
    const Level quiet = levelOf(recording->left(quietRelease, quietRelease + kRate));
    EXPECT_LE(quiet.peak, kSilencePeak) << "a step without \"Sound Notify\" was heard";

    // With the flag: the sound's own samples, soon after the release.
    const int before = brakeReports();
    const qint64 release = strike(XK_F7);
    ASSERT_TRUE(waitUntil([&] { return brakeReports() > before; }, 5s))
        << "F7 stepped the maximum brake force";
    ASSERT_TRUE(recording->waitForFrames(release + 3 * kRate));
    const std::vector<int16_t> heard = recording->left(release, release + 3 * kRate);
    const std::vector<int16_t> sound = switchSoundSamples();
    ASSERT_FALSE(sound.empty());
    const Match match = findSound(heard, sound);
    ASSERT_GE(match.at, 0) << "nothing was heard in the 3 s after the release\n" << programLog();
    EXPECT_GT(match.correlation, 0.8) << "what was heard is not the \"switch\" sound";
    const Level played = levelOf(std::vector<int16_t>(
        heard.begin() + match.at, heard.begin() + std::min<qint64>(match.at + sound.size(), heard.size())));
    const Level expected = levelOf(sound);
    EXPECT_GT(played.rms, expected.rms / 2) << "the sound was played far too softly";
    const double delayMs = 1000.0 * static_cast<double>(match.at) / kRate;
    EXPECT_LT(delayMs, 1000) << "the sound came long after the release";
    std::printf(
        "switch sound: silent step peak %d rms %.1f; sounding step peak %d rms %.1f (the file's: peak %d "
        "rms %.1f), correlation %.4f, %.0f ms after the release\n",
        quiet.peak, quiet.rms, played.peak, played.rms, expected.peak, expected.rms, match.correlation,
        delayMs);
    RecordProperty("silentPeak", quiet.peak);
    RecordProperty("soundPeak", played.peak);
    RecordProperty("soundRms", static_cast<int>(played.rms));
    RecordProperty("delayMs", static_cast<int>(delayMs));

    endProgram();
}

// Steps in quick succession, each while the sound of the one before still plays: every one
// is heard from the sound's beginning, soon after its release.
TEST_F(SwitchSoundTest, EveryStepInQuickSuccessionIsHeard) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_GE(strikeUntilKeysAreSeen(), 0);
    constexpr int kSteps = 10;
    constexpr qint64 kApart = kRate * 3 / 10;
    const int before = brakeReports();
    std::vector<qint64> releases;
    for (int i = 0; i < kSteps; ++i) {
        // Paced by the sink's clock, so the releases are 300 ms apart as it plays them.
        ASSERT_TRUE(releases.empty() || recording->waitForFrames(releases.back() + kApart));
        releases.push_back(strike(XK_F7));
    }
    ASSERT_TRUE(waitUntil([&] { return brakeReports() >= before + kSteps; }, 10s))
        << brakeReports() - before << " of " << kSteps << " steps reached the unit";
    ASSERT_TRUE(recording->waitForFrames(releases.back() + 2 * kRate));
    const std::vector<int16_t> heard = recording->left(0, releases.back() + 2 * kRate);
    const std::vector<int16_t> sound = switchSoundSamples();
    ASSERT_FALSE(sound.empty());

    // An onset is the sound's first 50 ms, found between a release and the next one.
    constexpr size_t kOnsetLength = kRate / 20;
    int onsets = 0;
    std::string misses;
    for (int i = 0; i < kSteps; ++i) {
        const Match onset =
            bestMatch(heard, sound, kOnsetLength, releases[i], releases[i] + kApart - kOnsetLength);
        if (onset.correlation > 0.8) {
            ++onsets;
        } else {
            misses +=
                " " + std::to_string(i + 1) + " (correlation " + std::to_string(onset.correlation) + ")";
        }
    }
    std::printf("switch sound: %d of %d steps 300 ms apart heard\n", onsets, kSteps);
    RecordProperty("onsets", onsets);
    EXPECT_EQ(onsets, kSteps) << "steps not heard:" << misses << "\n" << programLog();
    endProgram();
}

}  // namespace
