/*
 * Serves the window's socket requests by driving the main form as the user would. It finds units
 * by hexadecimal serial, saves a unit's settings through the same save command into a temporary
 * file and returns those bytes, loads given settings through the form's load command, and steps an
 * adjustable parameter. Message boxes those commands would show are collected and returned as the
 * error text. Profiles applied until restored are kept per serial number, newest last. When the
 * form reports that a unit's settings arrived, the newest kept profile is loaded again through a
 * queued connection.
 */
#include "window_remote.h"

#include <QFile>
#include <QTemporaryDir>

#include "debug_output.h"
#include "load_items.h"
#include "main_form.h"
#include "native_desktop.h"
#include "settings_file.h"

namespace {

// Collects what would have been message boxes, to answer with.
class CollectingMessageSink : public MessageSink {
public:
    // Each message is recorded with its CRLF breaks turned into spaces; a yes/no question is
    // answered No and any other box Ok.
    MessageAnswer showMessage(const std::string& text, const std::string&, MessageButtons buttons) override {
        texts << QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
    QString joined() const { return texts.join(QLatin1Char(' ')); }

    QStringList texts;
};

QString serialText(uint32_t serialNumber) {
    // At least four hexadecimal digits, zero-padded and upper case: 0x1a2 gives "01A2".
    return QStringLiteral("%1").arg(serialNumber, 4, 16, QLatin1Char('0')).toUpper();
}

// The unit named by its serial number, or the only one when none is named.
std::shared_ptr<HidDevice> findUnit(const QString& serial, QString& error) {
    const auto& units = Global::deviceList;
    if (units.empty()) {
        error = QStringLiteral("No unit is connected.");
        return nullptr;
    }
    QStringList serials;
    for (const auto& unit : units) {
        serials << serialText(unit->serialNumber);
    }
    if (serial.isEmpty()) {
        if (units.size() == 1) {
            return units.front();
        }
        error = QStringLiteral("Several units are connected; choose one by serial number: %1.")
                    .arg(serials.join(QStringLiteral(", ")));
        return nullptr;
    }
    bool valid = false;
    // Upper and lower case both parse, so "01a2" finds unit 0x1A2; text that is not hexadecimal
    // leaves valid false, no unit matches, and the error lists the connected serials.
    const uint32_t wanted = serial.toUInt(&valid, 16);
    for (const auto& unit : units) {
        if (valid && unit->serialNumber == wanted) {
            return unit;
        }
    }
    error = QStringLiteral("No unit with serial number %1. Units: %2.")
                .arg(serial, serials.join(QStringLiteral(", ")));
    return nullptr;
}

// Until the unit has reported its settings the window holds only defaults.
bool settingsKnown(const HidDevice& unit) {
    // Every flag must be set; an empty flag list counts as known.
    return std::all_of(unit.settingsReceived.begin(), unit.settingsReceived.end(), [](bool b) { return b; });
}

std::string choiceList() {
    std::string list;
    for (const std::string& name : loadItemNames()) {
        // Names are joined with ", ", with no separator before the first.
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

const QString kSettingsNotKnown =
    QStringLiteral("The unit has not sent its settings yet; try again in a moment.");

}  // namespace

WindowRemote::WindowRemote(MainForm& window) : window_(window) {
    QObject::connect(
        &window_, &MainForm::unitSettingsArrived, &arrivals_,
        [this](quint32 serialNumber) { applyKeptProfile(serialNumber); }, Qt::QueuedConnection);
}

RemoteAnswer WindowRemote::activate(const LaunchActivation& launch) {
    // Clears only the minimised bit, so a maximised or full-screen state stays, and adds the
    // active state.
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.show();
    window_.raise();
    // Passes the second start's startup id and activation token on, so the window manager can
    // treat the raise as part of that launch.
    activateForLaunch(window_, launch.startupId, launch.activationToken);
    return RemoteAnswer::done();
}

RemoteAnswer WindowRemote::list() {
    std::vector<RemoteUnit> units;
    int index = 0;
    for (const auto& unit : Global::deviceList) {
        const std::string info = firmwareInfoText({unit->serialNumber, unit->buildNumber, unit->buildDate});
        // "Version: 23\r\nBuild date: 2019/3/7\r\nSN: 01A2": the date as the window shows it.
        const QString dateLine = QString::fromStdString(info).split(QStringLiteral("\r\n")).value(1);
        // Units are numbered from 1 in list order; the date is what follows ": " on the info's
        // second line, so "Build date: 2019/3/7" gives "2019/3/7", and info without a second line
        // gives an empty date.
        units.push_back({++index, serialText(unit->serialNumber), unit->buildNumber,
                         dateLine.section(QStringLiteral(": "), 1)});
    }
    std::vector<RemoteUnopenedUnit> unopened;
    // Units the pump could not open are listed with their path and error next to the opened ones.
    for (const UnitOpenFailure& failure : window_.pump().openFailures()) {
        unopened.push_back({QString::fromStdString(failure.path), failure.error});
    }
    return RemoteAnswers::units(units, unopened);
}

RemoteAnswer WindowRemote::get(const QString& serial) {
    QString error;
    const auto unit = findUnit(serial, error);
    if (!unit) {
        return RemoteAnswer::failed(error);
    }
    // Checked before saving, so defaults are never returned as the unit's settings.
    if (!settingsKnown(*unit)) {
        return RemoteAnswer::failed(kSettingsNotKnown);
    }
    // Written by the save command itself, so the bytes are exactly what it writes.
    QTemporaryDir folder;
    // The folder and the file in it are removed when folder goes out of scope, after readAll has
    // taken the bytes.
    const QString path = folder.filePath(QStringLiteral("settings.xml"));
    CollectingMessageSink messages;
    saveKorvixSettings(path, unit->clutchChannel, unit->brakeChannel, unit->throttleChannel, messages);
    QFile file(path);
    // Any message from the save counts as failure even if a file was written; with no message, a
    // file that cannot be opened fails with its error string.
    if (!messages.texts.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return RemoteAnswer::failed(messages.texts.isEmpty() ? file.errorString() : messages.joined());
    }
    return RemoteAnswers::settings(file.readAll());
}

RemoteAnswer WindowRemote::apply(const ApplyRequest& request) {
    // Whatever is applied next to a unit, even while it is away, ends the profile kept for it.
    bool named = false;
    // Parsed here only to end kept profiles, so an apply to a unit that is away still ends them;
    // an empty or non-hexadecimal serial skips this step and is left to findUnit below.
    if (const uint32_t serialNumber = request.serial.toUInt(&named, 16); named) {
        endKeptProfiles(serialNumber, request);
    }
    std::vector<std::string> only;
    for (const QString& name : request.only) {
        only.push_back(name.toStdString());
    }
    // An unknown filter name fails the request before any unit is looked up; profiles ended above
    // stay ended.
    const ParsedLoadItems items = parseLoadItems(only);
    if (!items.selection) {
        return RemoteAnswer::failed(
            QStringLiteral("Unknown load filter choice \"%1\"; the choices are: %2.")
                .arg(QString::fromStdString(items.unknownItem), QString::fromStdString(choiceList())));
    }
    QString error;
    const auto unit = findUnit(request.serial, error);
    if (!unit) {
        return RemoteAnswer::failed(error);
    }
    // Done again with the found unit's serial, which covers a request that named no serial and
    // relied on the single connected unit.
    endKeptProfiles(unit->serialNumber, request);
    RemoteAnswer answer = load(unit, request.settings, *items.selection);
    if (!answer.ok()) {
        return answer;
    }
    if (request.store) {
        // Asked from outside: the answer tells the asker, no box interrupts the user.
        window_.pump().storeSettingsInUnit(false);
    }
    // Kept only after a successful load; the newest goes last, where applyKeptProfile reads it.
    if (request.untilRestored) {
        keptProfiles_[unit->serialNumber].push_back({request.run, request.settings, *items.selection});
    }
    return answer;
}

RemoteAnswer WindowRemote::step(const StepRequest& request) {
    // The parameter number is cast straight to the key event type; step returning false is
    // answered as the hotkey dialog being open.
    const auto type = static_cast<KeyEventType>(request.parameter);
    if (!window_.adjustableParameters().step(
            type, request.up ? AdjustmentReason::Increase : AdjustmentReason::Decrease)) {
        return RemoteAnswer::failed(QStringLiteral(
            "The hotkey dialog is open and the bindings rest meanwhile; step again once it is closed."));
    }
    return RemoteAnswer::done();
}

void WindowRemote::endKeptProfiles(uint32_t serialNumber, const ApplyRequest& request) {
    const auto kept = keptProfiles_.find(serialNumber);
    if (kept == keptProfiles_.end()) {
        return;
    }
    // A run's own profile or restore ends its profile only: an outer run's stays until it
    // restores. Anything else applied to the unit ends them all.
    if (request.run != 0) {
        // Example: kept runs 5 then 7; a request from run 7 leaves only 5, and one with run 0
        // clears both.
        std::erase_if(kept->second, [&](const KeptProfile& profile) { return profile.run == request.run; });
    } else {
        kept->second.clear();
    }
    // An emptied list is removed, so a serial found in applyKeptProfile always has a profile for
    // back() to return.
    if (kept->second.empty()) {
        keptProfiles_.erase(kept);
    }
}

RemoteAnswer WindowRemote::load(const std::shared_ptr<HidDevice>& unit, const QByteArray& settings,
                                const LoadSelection& selection) {
    if (!settingsKnown(*unit)) {
        return RemoteAnswer::failed(kSettingsNotKnown);
    }
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("settings.xml")));
    // A short write or a failed flush counts as failure, so the load never reads a partial file.
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size() ||
        !file.flush()) {
        return RemoteAnswer::failed(
            QStringLiteral("The settings could not be passed on: %1").arg(file.errorString()));
    }
    // Closed before the load opens it by name; the folder still exists until this method returns.
    file.close();
    // The editors show the unit the settings go to, as they would for the user's own load.
    window_.selectUnit(unit);
    CollectingMessageSink messages;
    const int result = window_.loadSettingsFile(file.fileName(), selection, messages);
    // Only Loaded counts as success; without any message the failure reads "Nothing was loaded."
    if (result != LoadResult::Loaded) {
        return RemoteAnswer::failed(messages.texts.isEmpty() ? QStringLiteral("Nothing was loaded.")
                                                             : messages.joined());
    }
    return RemoteAnswer::done();
}

void WindowRemote::applyKeptProfile(uint32_t serialNumber) {
    const auto kept = keptProfiles_.find(serialNumber);
    const auto& units = Global::deviceList;
    const auto unit = std::find_if(units.begin(), units.end(),
                                   [&](const auto& u) { return u->serialNumber == serialNumber; });
    // Nothing happens unless a profile is kept for the serial and the unit is in the device list.
    if (kept == keptProfiles_.end() || unit == units.end()) {
        return;
    }
    const KeptProfile& latest = kept->second.back();
    // Failures go only to debug output, since no request waits for this answer.
    const RemoteAnswer answer = load(*unit, latest.settings, latest.selection);
    if (!answer.ok()) {
        DebugOutput::write("The profile could not be applied again to " +
                           serialText(serialNumber).toStdString() + ": " + answer.error.toStdString());
    }
}
