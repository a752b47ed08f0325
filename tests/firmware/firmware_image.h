#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "crc32.h"
#include "firmware_update.h"

// Firmware files as the unit's makers build them: a leading block, the "Pp" header with build,
// file length and checksum, then the image body; bytes follow a pattern so misplaced blocks show.
namespace firmware_image {

inline constexpr size_t kChecksumAt = kFirmwareLeadingBlockSize + kFirmwareChecksumOffset;

inline void put32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        file.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint32_t get32(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

// The checksum of the file with its checksum field 0, stored into that field.
inline void storeChecksum(std::vector<uint8_t>& file) {
    put32(file, kChecksumAt, 0);
    put32(file, kChecksumAt, crc32Of(file));
}

inline std::vector<uint8_t> validFile(size_t imageLength, uint16_t buildNum = 24) {
    std::vector<uint8_t> file(kFirmwareLeadingBlockSize + imageLength);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    file.at(kFirmwareLeadingBlockSize) = 'P';
    file.at(kFirmwareLeadingBlockSize + 1) = 'p';
    file.at(kFirmwareLeadingBlockSize + kFirmwareBuildOffset) = static_cast<uint8_t>(buildNum);
    file.at(kFirmwareLeadingBlockSize + kFirmwareBuildOffset + 1) = static_cast<uint8_t>(buildNum >> 8);
    put32(file, kFirmwareLeadingBlockSize + kFirmwareLengthOffset, static_cast<uint32_t>(file.size()));
    storeChecksum(file);
    return file;
}

// What the unit must end up with: the file behind the leading block, checksum field 0.
inline std::vector<uint8_t> imageOf(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> image(file.begin() + kFirmwareLeadingBlockSize, file.end());
    put32(image, kFirmwareChecksumOffset, 0);
    return image;
}

// A file on disk for the length of a test.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() / ("tunewell_firmware_" + std::to_string(::getpid()) +
                                                          "_" + std::to_string(counter++) + ".bin");
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace firmware_image
