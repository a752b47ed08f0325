/*
 * Reads a whole file into memory, refusing anything that is not a regular file or is longer than a
 * byte limit. Both tests run twice: on the path with stat, then on the opened descriptor with
 * fstat. The small helpers build a failed FileContents with a status and a message. The read loop
 * grows its buffer as data comes and stops at end of file, so a file that grows while it is read
 * is still refused.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "unique_fd.h"

namespace {

FileContents failed(FileContents::Status status, std::string text) {
    FileContents result;
    result.status = status;
    result.errorText = std::move(text);
    return result;
}

FileContents systemError() {
    return failed(FileContents::Status::Failed, std::strerror(errno));
}

FileContents notRegular(const std::string& path) {
    return failed(FileContents::Status::NotRegularFile,
                  '"' + path + "\" is not a regular file (a folder, pipe or device cannot be read).");
}

FileContents tooLarge(const std::string& path, size_t maxBytes) {
    return failed(FileContents::Status::TooLarge, '"' + path + "\" is larger than " +
                                                      std::to_string(maxBytes) +
                                                      " bytes, more than such a file can hold.");
}

// Checks what stat or fstat saw; Read when the file may be read.
FileContents check(const struct stat& st, const std::string& path, size_t maxBytes) {
    if (!S_ISREG(st.st_mode)) {
        return notRegular(path);
    }
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        return tooLarge(path, maxBytes);
    }
    // An empty FileContents has status Read, so ok() is true and the caller goes on.
    return {};
}

}  // namespace

FileContents readRegularFile(const std::string& path, size_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return systemError();
    }
    if (FileContents refused = check(st, path, maxBytes); !refused.ok()) {
        return refused;
    }
    // Non-blocking, and checked again on the open file: the name may have been replaced by a
    // FIFO between the two calls.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return systemError();
    }
    if (::fstat(fd.get(), &st) != 0) {
        return systemError();
    }
    if (FileContents refused = check(st, path, maxBytes); !refused.ok()) {
        return refused;
    }
    FileContents result;
    // One byte more than the stated size, so a file that has grown fills the buffer instead of
    // ending exactly at it. For example, a 10-byte file gets 11 bytes and reaches end of file with
    // total 10.
    result.bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t total = 0;
    for (;;) {
        // A full buffer means more data than stat reported. Past maxBytes it is refused; otherwise
        // it grows to twice plus 4096, capped at maxBytes + 1 so one extra byte still shows
        // overflow. For example, maxBytes 100 and total 11 grow it to min(101, 4118) = 101;
        // filling that gives total 101 > 100, which is refused.
        if (total == result.bytes.size()) {
            if (total > maxBytes) {
                return tooLarge(path, maxBytes);
            }
            result.bytes.resize(std::min(maxBytes + 1, total * 2 + 4096));
        }
        const ssize_t n = ::read(fd.get(), result.bytes.data() + total, result.bytes.size() - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemError();
        }
        if (n == 0) {
            break;
        }
        total += static_cast<size_t>(n);
    }
    // Drops the unused slack so bytes holds exactly what was read.
    result.bytes.resize(total);
    return result;
}
