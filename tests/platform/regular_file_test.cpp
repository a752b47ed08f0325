/*
 * Tests readRegularFile. It returns the bytes only for a regular file no larger than the bound,
 * and otherwise a TooLarge, NotRegularFile or Failed status with a message in errorText. The
 * fixture gives each run a temporary folder and makes sized files and a fifo in it.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "regular_file.h"

namespace {

namespace fs = std::filesystem;
using Status = FileContents::Status;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs out of each other's folder; TearDown removes it all.
        dir_ = fs::temp_directory_path() / ("tunewell_regular_file_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string fileOf(size_t size) {
        const fs::path path = dir_ / ("file_" + std::to_string(size));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path.string();
    }

    std::string fifo() {
        const fs::path path = dir_ / "fifo";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        return path.string();
    }

    fs::path dir_;
};

// The bound is inclusive: 1000 bytes are read, while 1001 are refused with no bytes kept. Pipes,
// folders and devices are refused without reading.
TEST_F(RegularFileTest, ReadsOnlyRegularFilesUpToTheBound) {
    struct Case {
        std::string path;
        Status status;
        size_t size;
    };
    constexpr size_t kBound = 1000;
    const Case cases[] = {
        {fileOf(0), Status::Read, 0},
        {fileOf(kBound), Status::Read, kBound},
        {fileOf(kBound + 1), Status::TooLarge, 0},
        {fifo(), Status::NotRegularFile, 0},  // open() would block until a writer came
        {dir_.string(), Status::NotRegularFile, 0},
        {"/dev/zero", Status::NotRegularFile, 0},  // would never end
        {(dir_ / "missing").string(), Status::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const FileContents got = readRegularFile(c.path, kBound);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.bytes.size(), c.size);
        // errorText is empty exactly when the read succeeded.
        EXPECT_EQ(got.errorText.empty(), c.status == Status::Read) << got.errorText;
    }
}

TEST_F(RegularFileTest, TellsWhyAFileWasRefused) {
    EXPECT_EQ(readRegularFile(fifo(), 10).errorText,
              '"' + (dir_ / "fifo").string() +
                  "\" is not a regular file (a folder, pipe or device cannot be read).");
    EXPECT_EQ(
        readRegularFile(fileOf(11), 10).errorText,
        '"' + (dir_ / "file_11").string() + "\" is larger than 10 bytes, more than such a file can hold.");
    // A system failure comes back as strerror's text alone, without the path.
    EXPECT_EQ(readRegularFile((dir_ / "missing").string(), 10).errorText, std::strerror(ENOENT));
}

// Files whose size says 0 but which hold more, as under /proc, are read to their end, yet
// never past the bound.
TEST_F(RegularFileTest, FileLongerThanItsSizeSaysIsReadWithinTheBound) {
    const FileContents status = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.ok()) << status.errorText;
    EXPECT_GT(status.bytes.size(), 100u);
    EXPECT_EQ(readRegularFile("/proc/self/status", 50).status, Status::TooLarge);
}

}  // namespace
