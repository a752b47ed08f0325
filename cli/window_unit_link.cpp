/*
 * Implements UnitLink by sending requests to the running window, either over its local socket or,
 * inside the window, directly to its handler; open_ makes each connection. Every request goes
 * through ask, which reconnects after release(), bounds the wait, reports refusals through
 * messages_ and records lastRequestFailed_. Settings are read by writing the window's saved file
 * to a temporary directory and loading it like any file. Applying sends a file's bytes with the
 * load item names and either a store flag or a run number.
 */
#include "window_unit_link.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <utility>

#include "command_line.h"
#include "load_items.h"
#include "settings_file.h"

namespace {

// Storing waits for the unit's confirmation in the window; a reading unit answers well within it.
constexpr std::chrono::seconds kAnswerBound{10};

// "2019/3/7" as the window's firmware information shows it; 0 for "???".
uint64_t buildDateTicks(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3) {
        return 0;
    }
    return ticksFromDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()).value_or(0);
}

}  // namespace

WindowUnitLink::WindowUnitLink(const QString& socketPath, MessageSink& messages)
    : open_([socketPath]() -> std::unique_ptr<RemoteCaller> {
          // An empty path gives no connection, and the link is then never answering.
          if (socketPath.isEmpty()) {
              return nullptr;
          }
          auto client = std::make_unique<RemoteClient>(socketPath);
          // With no wait, a socket that no window answers fails at once instead of delaying the
          // command.
          return client->connectToWindow(std::chrono::milliseconds(0)) ? std::move(client) : nullptr;
      }),
      messages_(messages) {}

WindowUnitLink::WindowUnitLink(RemoteHandler& window, MessageSink& messages)
    : open_([&window] { return std::make_unique<InWindowCaller>(window); }), messages_(messages) {}

bool WindowUnitLink::connect() {
    // Clearing released_ keeps the next ask from connecting a second time.
    released_ = false;
    client_ = open_();
    return client_ != nullptr;
}

void WindowUnitLink::release() {
    client_.reset();
    // ask reconnects on the next request, not here.
    released_ = true;
}

std::optional<RemoteAnswer> WindowUnitLink::ask(const QJsonObject& request) {
    // Only the first request after release() reconnects; if that fails, client_ stays null and
    // answering() is false.
    if (std::exchange(released_, false)) {
        connect();
    }
    // A connection already lost was told about where it was found lost.
    lastRequestFailed_ = true;
    if (!answering()) {
        return std::nullopt;
    }
    auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerBound);
    // The time left until the deadline is rounded up and clamped between 1 ms and 10 s: 2.3 s left
    // gives 2300 ms, and a deadline already passed still gives 1 ms.
    if (deadline_) {
        bound = std::clamp(
            std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(1), bound);
    }
    RemoteAnswer answer = client_->call(request, bound);
    if (!answer.ok()) {
        // The window's own refusals keep their source; the client's texts name the window already.
        messages_.showMessage(client_->connected() ? "The window: " + answer.error.toStdString()
                                                   : answer.error.toStdString());
        return std::nullopt;
    }
    lastRequestFailed_ = false;
    return answer;
}

std::vector<FirmwareIdentity> WindowUnitLink::units() {
    std::vector<FirmwareIdentity> found;
    const auto answer = ask(RemoteRequests::list());
    const auto units = answer ? RemoteAnswers::units(*answer) : std::nullopt;
    // The failure list is refilled on every call, and is left empty when the window did not
    // answer.
    unopened_.clear();
    for (const RemoteUnopenedUnit& unit :
         answer ? RemoteAnswers::unopenedUnits(*answer) : std::vector<RemoteUnopenedUnit>{}) {
        unopened_.push_back({unit.path.toStdString(), unit.error});
    }
    for (const RemoteUnit& unit : units.value_or(std::vector<RemoteUnit>{})) {
        // Units whose serial text does not parse are left out.
        if (const auto serial = parseSerial(unit.serial.toStdString())) {
            found.push_back(
                {*serial, static_cast<uint16_t>(unit.firmwareVersion), buildDateTicks(unit.buildDate)});
        }
    }
    return found;
}

bool WindowUnitLink::readSettings(uint32_t serial, UnitSettings& settings) {
    const auto answer = ask(RemoteRequests::get(QString::fromStdString(serialText(serial))));
    const auto file = answer ? RemoteAnswers::settings(*answer) : std::nullopt;
    if (!file) {
        return false;
    }
    // What "Save settings to file" wrote in the window, read back by the same load.
    QTemporaryDir scratch;
    QFile saved(scratch.filePath(QStringLiteral("settings.xml")));
    // Comparing the written size with the file's size catches a short write as well as an outright
    // failure. The directory and its file are removed when `scratch` goes out of scope.
    if (!scratch.isValid() || !saved.open(QIODevice::WriteOnly) || saved.write(*file) != file->size() ||
        !saved.flush()) {
        messages_.showMessage("The window's settings could not be kept: " +
                              saved.errorString().toStdString());
        return false;
    }
    saved.close();
    // An empty LoadSelection loads the whole file.
    return loadSettingsFile(saved.fileName(), settings, LoadSelection{}, messages_);
}

namespace {

ApplyRequest requestFor(uint32_t serial) {
    ApplyRequest request;
    request.serial = QString::fromStdString(serialText(serial));
    return request;
}

}  // namespace

bool WindowUnitLink::applySettingsFile(uint32_t serial, const QString& path, const LoadSelection& only,
                                       bool store) {
    ApplyRequest request = requestFor(serial);
    request.store = store;
    return apply(path, request, only);
}

bool WindowUnitLink::applyProfile(uint32_t serial, const QString& path, const LoadSelection& only,
                                  qint64 run) {
    ApplyRequest request = requestFor(serial);
    // untilRestored with the run number lets the window keep this profile and apply it again when
    // the unit returns, until that run's restore.
    request.untilRestored = true;
    request.run = run;
    return apply(path, request, only);
}

bool WindowUnitLink::restoreSettings(uint32_t serial, const QString& path, qint64 run) {
    ApplyRequest request = requestFor(serial);
    // A restore sends the whole file with the run number, but neither stores it nor marks it as
    // lasting.
    request.run = run;
    return apply(path, request, LoadSelection{});
}

bool WindowUnitLink::step(const QString& parameter, bool up) {
    return ask(RemoteRequests::step(parameter, up)).has_value();
}

bool WindowUnitLink::apply(const QString& path, ApplyRequest request, const LoadSelection& only) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        messages_.showMessage(QFile::encodeName(path).toStdString() + ": " +
                              file.errorString().toStdString());
        return false;
    }
    // Only the chosen items' names travel with the file; the window does the load itself.
    for (const std::string& name : loadItemNames(only)) {
        request.only << QString::fromStdString(name);
    }
    // Bounded as the load bounds it; the window refuses a larger file with the load's own message.
    request.settings = file.read(static_cast<qint64>(kMaxSettingsFileSize) + 1);
    return ask(RemoteRequests::apply(request)).has_value();
}
