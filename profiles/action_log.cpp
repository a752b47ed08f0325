#include "action_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>

#include "private_folder.h"
#include "xdg_folders.h"

QString ActionLog::defaultFolder() {
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string ActionLog::filePath() const {
    return QFile::encodeName(folder_).toStdString() + '/' + kFileName;
}

void ActionLog::write(const char* who, const std::string& text) const {
    if (folder_.isEmpty()) {
        return;
    }
    QString error;
    const auto folder = openPrivateFolder(folder_, error);
    if (!folder) {
        return;
    }
    const int descriptor = folder->openFile(QString::fromLatin1(kFileName), O_WRONLY | O_APPEND | O_CREAT);
    if (descriptor < 0) {
        return;
    }
    struct stat status {};
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    if (regular && status.st_size > kMaxSize && ftruncate(descriptor, 0) != 0) {
        close(descriptor);
        return;
    }
    // One write per line: lines of runs that overlap do not interleave.
    const std::string line = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + ' ' + who +
                             '[' + std::to_string(getpid()) + "]: " + text + '\n';
    if (regular) {
        (void)!::write(descriptor, line.data(), line.size());
    }
    close(descriptor);
}
