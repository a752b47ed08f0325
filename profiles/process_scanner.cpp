#include "process_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

// At most `bound` bytes of the file; empty when it cannot be read (another user's process).
std::string readBounded(const std::string& path, size_t bound) {
    std::string bytes;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return bytes;
    }
    bytes.resize(bound);
    size_t filled = 0;
    while (filled < bound) {
        const ssize_t n = read(descriptor, bytes.data() + filled, bound - filled);
        if (n <= 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    close(descriptor);
    bytes.resize(filled);
    return bytes;
}

std::vector<std::string> splitAtNul(const std::string& bytes) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = std::min(bytes.find('\0', start), bytes.size());
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string steamAppIdIn(const std::string& environment) {
    std::string compat;
    for (const std::string& variable : splitAtNul(environment)) {
        if (variable.rfind("SteamAppId=", 0) == 0) {
            return variable.substr(11);
        }
        if (variable.rfind("STEAM_COMPAT_APP_ID=", 0) == 0) {
            compat = variable.substr(20);
        }
    }
    return compat;
}

}  // namespace

ProcessScanner::ProcessScanner(QString processFolder)
    : folder_(QFile::encodeName(processFolder).toStdString()) {}

bool ProcessScanner::ended(pid_t pid) const {
    // "PID (NAME) STATE ...": the name may hold anything, the state follows its last ')'.
    const std::string stat = readBounded(folder_ + '/' + std::to_string(pid) + "/stat", 512);
    const size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() || stat[nameEnd + 2] == 'Z' ||
           stat[nameEnd + 2] == 'X';
}

GameProcess ProcessScanner::readProcess(const std::string& pid) const {
    const std::string base = folder_ + '/' + pid + '/';
    GameProcess process;
    process.steamAppId = steamAppIdIn(readBounded(base + "environ", kMaxEnvironmentSize));
    if (process.steamAppId == "0") {
        process.steamAppId.clear();  // Steam itself and its helpers
    }
    process.commandLine = splitAtNul(readBounded(base + "cmdline", kMaxCommandLineSize));
    process.name = readBounded(base + "comm", 64);
    if (!process.name.empty() && process.name.back() == '\n') {
        process.name.pop_back();
    }
    return process;
}

std::string ProcessScanner::lastProcessStarted() const {
    // "0.20 0.18 0.12 1/80 11206": the last field is the pid most recently given out.
    const std::string loadAverage = readBounded(folder_ + "/loadavg", 128);
    const size_t space = loadAverage.find_last_of(' ');
    return space == std::string::npos ? std::string() : loadAverage.substr(space + 1);
}

void ProcessScanner::scan(const std::vector<GameLink>& links) {
    if (links != links_) {
        links_ = links;
        known_.clear();
        lastProcessStarted_.clear();
    }
    // Listing the folder is most of the cost; with no process started since, only the games'
    // own processes are looked at.
    const std::string lastStarted = lastProcessStarted();
    if (!lastStarted.empty() && lastStarted == lastProcessStarted_) {
        std::erase_if(known_,
                      [this](const auto& process) { return process.second.game && ended(process.first); });
        return;
    }
    lastProcessStarted_ = lastStarted;
    DIR* folder = opendir(folder_.c_str());
    if (!folder) {
        return;
    }
    ++scans_;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || number <= 0) {
            continue;
        }
        const auto [known, isNew] = known_.try_emplace(static_cast<pid_t>(number));
        known->second.seenInScan = scans_;
        if (isNew && !links_.empty()) {
            known->second.game = findGameLink(links_, readProcess(entry->d_name));
        }
    }
    closedir(folder);
    // A game's process that ended stays in the folder until its parent reaps it; the few game
    // processes are looked at closer.
    std::erase_if(known_, [this](const auto& process) {
        return process.second.seenInScan != scans_ || (process.second.game && ended(process.first));
    });
}

std::optional<GameLink> ProcessScanner::runningGame() const {
    // The lowest pid: the oldest, as long as pids have not wrapped around since.
    std::optional<std::pair<pid_t, GameLink>> oldest;
    for (const auto& [pid, process] : known_) {
        if (process.game && (!oldest || pid < oldest->first)) {
            oldest.emplace(pid, *process.game);
        }
    }
    return oldest ? std::optional<GameLink>(oldest->second) : std::nullopt;
}

bool ProcessScanner::running(const GameLink& game) const {
    return std::any_of(known_.begin(), known_.end(), [&](const auto& process) {
        return process.second.game && process.second.game->game == game.game;
    });
}
