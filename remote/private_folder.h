#pragma once

#include <sys/types.h>

#include <QString>
#include <optional>

// A folder that only this user can reach: owned by the effective user, mode 0700, and reached
// without following a symlink at its last step. The window's socket and lock and the state of
// tunewell's runs live in one, so another local user can neither pose as the window nor plant
// files for them. Holds the folder open, so files in it are opened relative to what was checked.
class PrivateFolder {
public:
    enum class Missing { Refuse, Make };

    // The folder at `path`, made with mode 0700 when it is not there and `missing` says so;
    // nullopt, with the reason, when it is not this user's private folder.
    static std::optional<PrivateFolder> open(const QString& path, Missing missing, QString& error);
    // $XDG_RUNTIME_DIR when it is private; otherwise (a su or sudo shell, no logind)
    // quorvane-tunewell-UID in the temporary folder, made here. nullopt, with the reason, when
    // neither is this user's own.
    static std::optional<PrivateFolder> runtime(QString& error);

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;
    // Opens the file `name` in the folder, never through a symlink (O_NOFOLLOW, O_CLOEXEC added);
    // -1 with errno set when it cannot.
    int openFile(const QString& name, int flags, mode_t mode = 0600) const;
    // Removes the file `name` from the folder; a symlink there is removed, not followed.
    bool removeFile(const QString& name) const;
    // Replaces the file `name` with `bytes` whole, or leaves it as it was: written beside it and
    // renamed over it, so a symlink there is replaced, not followed. False with errno set.
    bool replaceFile(const QString& name, const QByteArray& bytes) const;

private:
    PrivateFolder(QString path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

    QString path_;
    int descriptor_ = -1;
};
