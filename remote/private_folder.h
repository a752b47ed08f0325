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
    // quorvane-tunewell-UID in the temporary folder, made here, or when another user took that
    // name first the first of quorvane-tunewell-UID-1, -2, ... that is this user's: the window
    // and tunewell walk the same names, so they meet. nullopt, with the reason, when none is
    // this user's own.
    static std::optional<PrivateFolder> runtime(QString& error);

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    // The path as given, cleaned: for messages, and for what is reached only once checked.
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;
    // A path to the file `name` that goes through the checked folder itself (/proc/self/fd/N/name),
    // for what can only be reached by path (a local socket): a folder swapped in under the same
    // path afterwards is not reached. Valid while this object lives.
    QString reachPath(const QString& name) const;
    // Opens the file `name` in the folder, never through a symlink (O_NOFOLLOW, O_CLOEXEC added);
    // -1 with errno set when it cannot.
    int openFile(const QString& name, int flags, mode_t mode = 0600) const;
    // True when the folder holds something named `name`, a symlink too.
    bool hasFile(const QString& name) const;
    // Removes the file `name` from the folder; a symlink there is removed, not followed.
    bool removeFile(const QString& name) const;
    // Puts `bytes` in the file `name`: written whole under a name of its own first and renamed
    // over `name`, which replaces a symlink there rather than following it. False when it could
    // not, with errno set; `name` is then as it was.
    bool replaceFile(const QString& name, const QByteArray& bytes) const;

private:
    PrivateFolder(QString path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

    QString path_;
    int descriptor_ = -1;
};
