#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "batch_reader.h"
#include "fd_hid_handle.h"
#include "unique_fd.h"

namespace {

int refuseRing(unsigned, io_uring*, io_uring_params*) {
    return -ENOSYS;  // as a kernel without io_uring, or with it switched off, answers
}

enum class Wire { PacketSocket, Pipe };

struct ReaderCase {
    Wire wire;
    bool ringRefused;
};

std::string caseName(const ::testing::TestParamInfo<ReaderCase>& info) {
    return std::string(info.param.wire == Wire::PacketSocket ? "PacketSocket" : "Pipe") +
           (info.param.ringRefused ? "OneReadPerRecord" : "Batched");
}

// A reader on one end of a wire; the test writes records into the other end. Records on a pipe
// run together, so what is compared there is the bytes in order.
class BatchReaderTest : public ::testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override {
        int ends[2];
        if (GetParam().wire == Wire::PacketSocket) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, ends), 0);
            readEnd.reset(ends[0]);
            writeEnd.reset(ends[1]);
        } else {
            ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
            readEnd.reset(ends[0]);
            writeEnd.reset(ends[1]);
        }
        reader = std::make_unique<BatchReader>(readEnd.get(), GetParam().ringRefused ? refuseRing : nullptr);
    }

    void send(uint8_t first, int count) {
        for (int i = 0; i < count; ++i) {
            const uint8_t record[] = {static_cast<uint8_t>(first + i), 0xAB, 0xCD};
            ASSERT_EQ(::write(writeEnd.get(), record, sizeof record), static_cast<ssize_t>(sizeof record));
            sent.insert(sent.end(), std::begin(record), std::end(record));
        }
    }

    // Reads as the handle does: the batch reader, then plain reads where it is unavailable.
    size_t read(size_t most, bool& ended) {
        const auto take = [&](std::span<const uint8_t> record) {
            received.insert(received.end(), record.begin(), record.end());
            ++records;
        };
        size_t taken = reader->read(most, take, ended);
        while (!ended && taken < most && !reader->available()) {
            uint8_t buffer[BatchReader::kRecordSize];
            const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EAGAIN) {
                break;
            }
            ended = n <= 0;
            if (n > 0) {
                take(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
                ++taken;
            }
        }
        return taken;
    }

    bool readable() const {
        pollfd p{readEnd.get(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }

    UniqueFd readEnd, writeEnd;
    std::unique_ptr<BatchReader> reader;
    std::vector<uint8_t> sent, received;
    size_t records = 0;
};

// Records sent before, between and while reads wait in the kernel come out in order and none is
// lost, across several calls, more than a chain's length at once, and a caller that takes fewer
// than wait; the end of the wire comes after every record sent before it.
TEST_P(BatchReaderTest, RecordsKeepTheirOrderAcrossCallsAndTheEndComesLast) {
    bool ended = true;
    EXPECT_EQ(read(64, ended), 0u);
    EXPECT_FALSE(ended);

    send(0, 5);  // while the chain waits for its first record
    EXPECT_TRUE(readable()) << "the records stay in the descriptor until they are read";
    read(64, ended);
    EXPECT_EQ(received, sent);

    send(5, 45);  // more than the rest of the chain: a fresh chain takes the others
    read(64, ended);
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(ended);

    send(50, 20);
    if (GetParam().wire == Wire::PacketSocket) {
        EXPECT_EQ(read(7, ended), 7u) << "no more than the caller has room for";
        EXPECT_EQ(records, 57u);
    }
    read(64, ended);
    EXPECT_EQ(received, sent);

    send(70, 3);
    writeEnd.reset();
    read(64, ended);
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(ended) << "the end follows the last record";
    EXPECT_EQ(reader->available(), !GetParam().ringRefused);
    if (GetParam().wire == Wire::PacketSocket) {
        EXPECT_EQ(records, 73u) << "one record per read";
    }
}

INSTANTIATE_TEST_SUITE_P(Wires, BatchReaderTest,
                         ::testing::Values(ReaderCase{Wire::PacketSocket, false},
                                           ReaderCase{Wire::Pipe, false},
                                           ReaderCase{Wire::PacketSocket, true},
                                           ReaderCase{Wire::Pipe, true}),
                         caseName);

class BatchReaderCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, ends), 0);
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
        reader = std::make_unique<BatchReader>(readEnd.get());
    }
    void send(int count) {
        for (int i = 0; i < count; ++i) {
            const uint8_t record[] = {static_cast<uint8_t>(i)};
            ASSERT_EQ(::send(writeEnd.get(), record, 1, 0), 1);
        }
    }
    UniqueFd readEnd, writeEnd;
    std::unique_ptr<BatchReader> reader;
    BatchReader::Take ignore = [](std::span<const uint8_t>) {};
};

// The point of the reader: a batch costs one system call, however many records it brings, and
// the kernel runs every deferred read in it, not just the first few.
TEST_F(BatchReaderCallsTest, ABatchTakesOneSystemCallPerChain) {
    bool ended = false;
    ASSERT_EQ(reader->read(100, ignore, ended), 0u);
    ASSERT_TRUE(reader->available()) << "io_uring with deferred work is refused on this kernel";
    ASSERT_EQ(reader->systemCalls(), 1u);

    send(25);  // into reads waiting in the kernel
    EXPECT_EQ(reader->read(100, ignore, ended), 25u);
    EXPECT_EQ(reader->systemCalls(), 2u);

    // More than the chain has left: it runs out, and one fresh chain takes the rest.
    send(BatchReader::kChainLength);
    EXPECT_EQ(reader->read(100, ignore, ended), BatchReader::kChainLength);
    EXPECT_EQ(reader->systemCalls(), 4u) << "one call for the rest of the old chain, one for the new";

    send(10);  // to a caller with room for fewer: the rest is kept for its next call
    EXPECT_EQ(reader->read(4, ignore, ended), 4u);
    EXPECT_EQ(reader->read(100, ignore, ended), 6u);
    EXPECT_EQ(reader->systemCalls(), 5u) << "what was kept back came without a system call";
    EXPECT_EQ(reader->recordsRead(), 35u + BatchReader::kChainLength);
}

TEST_F(BatchReaderCallsTest, ABlockingDescriptorIsReadOneRecordPerCall) {
    ASSERT_EQ(::fcntl(readEnd.get(), F_SETFL, 0), 0);
    BatchReader blocking(readEnd.get());
    bool ended = false;
    EXPECT_EQ(blocking.read(64, ignore, ended), 0u);
    EXPECT_FALSE(blocking.available());
    EXPECT_EQ(blocking.systemCalls(), 0u);
}

// The thread that reads owns the ring; the handle may still be dropped on another one while its
// reads wait in the kernel, and a record arriving afterwards lands nowhere.
TEST_F(BatchReaderCallsTest, DroppedOnAnotherThreadWhileReadsWait) {
    auto owned = std::make_unique<BatchReader>(readEnd.get());
    std::promise<void> queued, dropped;
    std::thread owner([&] {
        bool ended = false;
        owned->read(64, ignore, ended);
        queued.set_value();
        dropped.get_future().wait();  // the owner lives on, as a reading thread serving other units does
    });
    queued.get_future().wait();
    owned.reset();
    send(3);
    char left[8];
    EXPECT_EQ(::recv(readEnd.get(), left, sizeof left, 0), 1) << "the record stayed for whoever reads next";
    dropped.set_value();
    owner.join();
}

// The handle turns records into frames whichever way it reads: through the batch reader or, where
// the kernel refuses that, one read per record, from hidraw or anything that keeps records apart
// as it does (here a packet socket or a packet pipe). Single reads go through the same queue
// as batches, so mixing the two keeps the order.
TEST(FdHidHandleBatches, SingleReadsAndBatchesShareOneOrder) {
    struct Case {
        const char* name;
        bool socket;
        bool refused;
    };
    for (const Case& c : {Case{"socket", true, false}, Case{"pipe, batched", false, false},
                          Case{"pipe, io_uring refused", false, true}}) {
        SCOPED_TRACE(c.name);
        const bool refused = c.refused;
        int ends[2];
        if (c.socket) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, ends), 0);
        } else {
            ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_DIRECT), 0);  // the handle reads the first end
        }
        FdHidHandle handle{UniqueFd(ends[0]), false, refused ? refuseRing : nullptr};
        UniqueFd device(ends[1]);
        std::vector<HidFrame> frames(4);
        bool failed = false;
        EXPECT_EQ(handle.readFrames(frames, failed), 0u);
        for (uint8_t i = 0; i < 10; ++i) {
            ASSERT_EQ(::write(device.get(), &i, 1), 1);
        }
        std::vector<int> order;
        HidFrame frame{};
        ASSERT_EQ(handle.readFrame(frame), HidReadStatus::Frame);
        order.push_back(frame[1]);
        EXPECT_EQ(handle.readFrames(frames, failed), 4u);
        for (const HidFrame& f : frames) {
            order.push_back(f[1]);
        }
        while (handle.readFrame(frame) == HidReadStatus::Frame) {
            order.push_back(frame[1]);
        }
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(handle.batchReader().available(), !refused);
        device.reset();
        EXPECT_EQ(handle.readFrame(frame), HidReadStatus::Failed);
    }
}

}  // namespace
