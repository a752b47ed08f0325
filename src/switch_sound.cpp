/*
 * Plays a short WAV file through a QAudioSink on demand. readWave parses a RIFF buffer for 16-bit
 * PCM and hands its format and samples to SoundFromStart, a read-only sequential device that
 * yields the samples, then trailing silence, and can be rewound at any time. open builds the
 * device and sink once and remembers a file it could not read, so the file is read at most once
 * per failure. play rewinds the device and starts the sink only when it is not already playing,
 * and the sink stops itself whenever it goes idle. Every failure is written to the debug output.
 */
#include "switch_sound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "debug_output.h"
#include "media.h"

namespace {

constexpr const char* kNotLoaded = "the \"switch\" sound cannot be loaded";

void reportFailure(const char* why) {
    DebugOutput::write(std::string("Exp: ") + why);
}

struct PcmSound {
    QAudioFormat format;
    QByteArray samples;
};

// The samples of a 16-bit PCM WAV file; nothing for any other file.
std::optional<PcmSound> readWave(const QByteArray& wave) {
    // The first 12 bytes are "RIFF", the file's size and "WAVE"; chunks follow from byte 12.
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    std::optional<QAudioFormat> format;
    // Each chunk is a 4-byte id and a 4-byte little-endian length, then its body.
    for (qsizetype at = 12; at + 8 <= wave.size();) {
        const QByteArray id = wave.mid(at, 4);
        const qsizetype length = qFromLittleEndian<quint32>(wave.constData() + at + 4);
        const qsizetype body = at + 8;
        // A chunk claiming more bytes than remain makes the whole file unreadable, rather than
        // being read past its end.
        if (length > wave.size() - body) {
            return std::nullopt;
        }
        // In the format chunk the encoding is at offset 0, channels at 2, rate at 4 and bits per
        // sample at 14; encoding 1 is plain PCM.
        if (id == "fmt " && length >= 16) {
            const char* fmt = wave.constData() + body;
            const auto encoding = qFromLittleEndian<quint16>(fmt);
            const auto channels = qFromLittleEndian<quint16>(fmt + 2);
            const auto rate = qFromLittleEndian<quint32>(fmt + 4);
            const auto bits = qFromLittleEndian<quint16>(fmt + 14);
            if (encoding != 1 || bits != 16 || channels == 0 || rate == 0) {
                return std::nullopt;
            }
            format.emplace();
            format->setSampleFormat(QAudioFormat::Int16);
            format->setChannelCount(channels);
            format->setSampleRate(static_cast<int>(rate));
        } else if (id == "data" && format) {
            // The samples are cut to whole frames: with two 16-bit channels a frame is 4 bytes, so
            // a length of 1003 keeps 1000.
            return PcmSound{*format, wave.mid(body, length - length % format->bytesPerFrame())};
        }
        // A body of length 7 puts the next chunk at body + 8.
        at = body + length + length % 2;  // chunks are padded to an even length
    }
    return std::nullopt;
}

// Silence after the sound, so that its end has left the sound server's buffer before the stream
// goes idle and is closed.
constexpr int kTrailingSilenceMs = 250;

}  // namespace

// The sound as the audio output reads it: from the beginning again whenever it is restarted.
class SoundFromStart : public QIODevice {
public:
    explicit SoundFromStart(PcmSound sound)
        : sound_(std::move(sound)),
          length_(sound_.samples.size() + sound_.format.bytesForDuration(kTrailingSilenceMs * 1000)) {
        open(QIODevice::ReadOnly);
    }

    const QAudioFormat& format() const { return sound_.format; }
    void restart() {
        std::lock_guard lock(mutex_);
        // Only the position is reset; a sink that is already reading continues from the beginning.
        position_ = 0;
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        std::lock_guard lock(mutex_);
        // QIODevice's own buffered bytes are added to what remains of the sound.
        return length_ - position_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::lock_guard lock(mutex_);
        // With 1000 sample bytes, a length of 1500, position 900 and maxSize 400, count is 400:
        // 100 bytes of sound, then 300 zero bytes. At the end count is 0, which lets the sink go
        // idle.
        const qint64 count = std::min(maxSize, length_ - position_);
        const qint64 fromSound = std::clamp<qint64>(sound_.samples.size() - position_, 0, count);
        std::memcpy(data, sound_.samples.constData() + position_, static_cast<size_t>(fromSound));
        std::memset(data + fromSound, 0, static_cast<size_t>(count - fromSound));
        position_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const PcmSound sound_;
    const qint64 length_;
    mutable std::mutex mutex_;  // the audio output may read on a thread of its own
    qint64 position_ = 0;
};

SwitchSound::SwitchSound() = default;
SwitchSound::~SwitchSound() = default;

bool SwitchSound::open() {
    // Once opened or found unreadable, the earlier result stands and the file is not read again.
    if (sink_ || unreadable_) {
        return sink_ != nullptr;
    }
    QFile file(mediaPath("switch"));
    // A file that cannot be opened and one that is no 16-bit PCM WAV both leave no sound.
    std::optional<PcmSound> sound = file.open(QIODevice::ReadOnly) ? readWave(file.readAll()) : std::nullopt;
    if (!sound) {
        unreadable_ = true;
        return false;
    }
    samples_ = std::make_unique<SoundFromStart>(std::move(*sound));
    sink_ = std::make_unique<QAudioSink>(samples_->format());
    // A closed stream costs the sound server nothing between steps.
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(), [this](QAudio::State state) {
        // Idle comes once the device returns no more data, after the trailing silence.
        if (state == QAudio::IdleState) {
            sink_->stop();
        }
    });
    return true;
}

void SwitchSound::play() {
    // Checked on every call and not remembered, so an output device added later can still play the
    // sound.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        reportFailure("no audio output device");
        return;
    }
    if (!open()) {
        reportFailure(kNotLoaded);
        return;
    }
    samples_->restart();
    // An active sink keeps reading the rewound device, so a step while the sound plays restarts it
    // without reopening the stream.
    if (sink_->state() != QAudio::ActiveState) {
        sink_->stop();
        sink_->start(samples_.get());
    }
    // A start that could not open the audio output is only reported; the next play tries again.
    if (sink_->error() == QAudio::OpenError) {
        reportFailure("the audio output cannot be opened");
    }
}
