/*
 * Updates a unit's firmware from a file, showing progress on the error stream. The chosen unit is
 * opened and the file checked for reading; then a FirmwareTransfer is attached to the session and
 * started, and the session is pumped until the transfer ends or Ctrl+C cancels it. The session's
 * firmwareTransfer points at the local transfer, so every return after it is set first sets it
 * back to null. The exit code separates a declined question, a unit error, a refused file and a
 * lost unit.
 */
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>

#include "direct_unit_link.h"
#include "exit_codes.h"
#include "signal_pipe.h"
#include "tunewell.h"

namespace {

// A unit that answers reads the cancel within moments.
constexpr std::chrono::milliseconds kCancelReadBound{300};

// The progress dialog as one line on the terminal: bar, percent, blocks, speed and time left.
// Without a terminal, a line at every tenth of the way.
class TerminalProgress : public UpdateProgress {
public:
    TerminalProgress(std::FILE* stream, const HidDevice& unit)
        : stream_(stream), unit_(unit), interactive_(isatty(fileno(stream))) {
        clock_.start();
    }

    void showProgress(const std::string&, int barValue) override {
        const int tenth = barValue * 10 / kProgressBarMaximum;
        const bool last = barValue == kProgressBarMaximum;
        // On a terminal a redraw waits at least 100 ms, otherwise a line is printed only when the
        // tenth changes; the last value is always shown, and the initial shownAt_ and shownTenth_
        // make the first call draw.
        if (interactive_ ? (!last && clock_.elapsed() - shownAt_ < 100) : (tenth == shownTenth_ && !last)) {
            return;
        }
        shownAt_ = clock_.elapsed();
        shownTenth_ = tenth;
        const size_t sent = static_cast<size_t>(unit_.firmwareSendPosition);
        const size_t total = unit_.firmwareData.size();
        // Rounded up: were the block size 64, 130 bytes would make 3 blocks.
        const size_t blocks = (total + kFirmwareBlockSize - 1) / kFirmwareBlockSize;
        // Elapsed time is at least 1 ms, so the rate never divides by zero; with nothing sent yet
        // the time left shows as 0.
        const double seconds = std::max(clock_.elapsed(), qint64{1}) / 1000.0;
        const double bytesPerSecond = sent / seconds;
        // Seconds left, printed as minutes and seconds: 125 shows as 2:05.
        const long left = bytesPerSecond > 0 ? std::lround((total - sent) / bytesPerSecond) : 0;
        constexpr int kBarWidth = 30;
        const int filled = barValue * kBarWidth / kProgressBarMaximum;
        std::fprintf(stream_, "%s[%s%s] %3d%%  %zu/%zu blocks  %.1f KiB/s  %ld:%02ld left%s",
                     interactive_ ? "\r" : "", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kBarWidth - filled), '-').c_str(), barValue / 10,
                     (sent + kFirmwareBlockSize - 1) / kFirmwareBlockSize, blocks, bytesPerSecond / 1024,
                     left / 60, left % 60, interactive_ ? "" : "\n");
        std::fflush(stream_);
        drawn_ = true;
    }

    void closeByProgram() override { finishLine(); }

    // Ends the line drawn in place so later messages start on their own line; drawn_ is cleared,
    // so a second call prints nothing.
    void finishLine() {
        if (interactive_ && drawn_) {
            std::fputc('\n', stream_);
            drawn_ = false;
        }
    }

private:
    std::FILE* stream_;
    const HidDevice& unit_;
    const bool interactive_;
    QElapsedTimer clock_;
    qint64 shownAt_ = -1000;
    int shownTenth_ = -1;
    bool drawn_ = false;
};

}  // namespace

int firmwareCommand(CommandEnvironment& environment) {
    int exitCode = kExitSuccess;
    const std::shared_ptr<HidDevice> unit = environment.openChosenUnit(exitCode);
    if (!unit) {
        return exitCode;
    }
    // The transfer's own message for a file it cannot read is the system's text alone.
    const std::string& path = environment.line.file;
    if (access(path.c_str(), R_OK) != 0) {
        // Told as the path and the system's error text, and counted as a refused file.
        environment.messages.note(path + ": " + std::strerror(errno) + ".");
        return kExitFileRefused;
    }
    DirectUnitLink& link = environment.directLink();
    UnitSession& session = link.session();
    TerminalMessages& messages = environment.messages;
    FileMessages fileMessages(messages, path);
    FirmwareTransfer transfer(fileMessages);
    session.firmwareTransfer = &transfer;
    TerminalProgress progress(environment.context.err, *unit);
    if (!transfer.start(unit, environment.line.file, progress)) {
        session.firmwareTransfer = nullptr;
        // A question answered no is a cancel; otherwise the unit's error flag tells a unit fault
        // from a refused file.
        return messages.declined() ? kExitCancelled : unit->hasError ? kExitUnitError : kExitFileRefused;
    }
    bool cancelled = false;
    // The handler only sets the flag and interrupts the session's wait, so the loop below sees the
    // cancel at once.
    SignalPipe signalPipe([&](int, bool) {
        cancelled = true;
        session.interrupt();
    });
    if (environment.context.commandStarted) {
        environment.context.commandStarted();
    }
    // Each wait is bounded, so the loop waits again while the transfer goes on.
    while (!cancelled && transfer.transferring()) {
        session.waitUntil([&] { return cancelled || !transfer.transferring(); }, std::chrono::hours(1));
    }
    if (cancelled) {
        transfer.cancel();
        progress.finishLine();
        messages.note("Firmware update cancelled.");
        // The unit answers a settings request only after it read the cancel before it; one that
        // stopped answering is not waited for: Ctrl+C ends the command at once.
        session.readSettings(*unit, kCancelReadBound);
        session.firmwareTransfer = nullptr;
        return kExitCancelled;
    }
    session.firmwareTransfer = nullptr;
    // A transfer that ended is a success unless its last message said the unit was lost.
    return messages.lastMessage() == kFirmwareUnitLostText ? kExitUnitError : kExitSuccess;
}
