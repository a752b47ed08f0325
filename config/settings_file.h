#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "channel.h"
#include "load_selection.h"
#include "message_sink.h"

// Result codes of loadKorvixSettings.
namespace LoadResult {
inline constexpr int Loaded = 0;
inline constexpr int Cancelled = -1;
inline constexpr int NoConfigRoot = 2;        // no top-level "QuorvaneConfig"
inline constexpr int UnsupportedVersion = 3;  // "version" neither "1.0" nor "1.1"
inline constexpr int OtherModel = 4;          // "model" not "korvix"
inline constexpr int Failed = 100;            // reported to the user by message box
}  // namespace LoadResult

// A real settings file has a few kilobytes; the loader holds the whole document in memory at
// many times its size, so anything larger is refused before it is parsed.
inline constexpr size_t kMaxSettingsFileSize = 1024 * 1024;

// Writes the three pedals' settings as a version "1.1" file. An existing file is replaced only
// once the new one is completely written; failures are reported through the sink. True when saved.
bool saveKorvixSettings(const QString& filename, const Channel& clutch, const Channel& brake,
                        const Channel& throttle, MessageSink& messages);

// A value the file holds outside its range, and the value the load took instead.
struct ClampedValue {
    std::string element;  // "QuorvaneConfig/Brake/MaxBrakeForce"
    int32_t given = 0;
    int32_t taken = 0;
};

// The bytes saveKorvixSettings writes, for a caller that writes them itself.
QByteArray korvixSettingsBytes(const Channel& clutch, const Channel& brake, const Channel& throttle);

// Reads a version "1.0" or "1.1" file, taking what askFilter selects (nullopt cancels). The
// channels change only when the whole load succeeds, and then only in the settings the file
// carries: readings, calibration, index and the edited multi-point stay as they are. Values out
// of range are clamped without a word; `clamped`, when given, gets each of them.
int loadKorvixSettings(const QString& filename, Channel& clutch, Channel& brake, Channel& throttle,
                       const std::function<std::optional<LoadSelection>()>& askFilter, MessageSink& messages,
                       std::vector<ClampedValue>* clamped = nullptr);
