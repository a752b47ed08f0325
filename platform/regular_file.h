#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file the user chose, read whole. Only regular files are opened: a FIFO would block the
// window in open() and a device such as /dev/zero would never end, so both are refused first.
struct FileContents {
    enum class Status { Read, Failed, NotRegularFile, TooLarge };

    Status status = Status::Read;
    std::vector<uint8_t> bytes;
    std::string errorText;  // for the user; the system's text when the file could not be read

    bool ok() const { return status == Status::Read; }
};

// Refuses, before reading anything, what is not a regular file and a file longer than
// maxBytes; a file that grows past maxBytes while it is read is refused as well.
FileContents readRegularFile(const std::string& path, size_t maxBytes);
