// Files: temporary names, safe replacement and the preferences path.
// Paths reach the engine in the file system's own encoding (QFile::encodeName), because the
// engine hands them straight to the standard file functions.
#include "platform/qt/port_files.h"

#include "engine/core/port.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {
constexpr size_t kPathSize = 260;
std::string gPrefsOverride;
std::string gToolFolder;

std::string FolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, slash - path);
}

bool CopyOut(const std::string& text, char* buffer) {
    if (text.size() >= kPathSize) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Puts a file's (or folder's) data on the disk.
bool SyncPath(const char* path, int flags) {
    int fd = ::open(path, flags);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

// Temporary files of saves carry the program's name and the saving process's id, so that the
// leftovers of a save that was killed midway can be told from anyone else's files.
constexpr char kTempPrefix[] = ".korvelane-save-";

namespace {
// Removes the leftovers of our own earlier saves in the folder: only regular files of our own
// naming whose process is gone (or is this one, which saves one file at a time and is not
// saving now).
void RemoveStaleTemporaries(const std::string& folder) {
    QDir dir(QString::fromLocal8Bit(folder.c_str()));
    const QStringList names =
        dir.entryList({QString(kTempPrefix) + "*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QStringList parts = name.mid(int(sizeof kTempPrefix) - 1).split('-');
        bool ok = false;
        const long pid = parts.size() == 2 && parts[1].size() == 6 ? parts[0].toLong(&ok) : 0;
        if (!ok || pid <= 0) continue;
        const bool gone = pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (pid != long(::getpid()) && !gone) continue;
        const std::string path = folder + "/" + name.toLocal8Bit().toStdString();
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
}

// What a failure of making, putting on the disk or renaming a file in the target's folder
// means to the user: the folder is not there, the disk is full, or the folder is locked.
int FolderErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return StatusNotFound; // the folder is not there
    case ENOSPC:
    case EDQUOT:
        return StatusDiskFull;
    case EIO:
        return StatusSystemError;
    default:
        return StatusAccessDenied;
    }
}

// Puts a file's data on the disk; a full disk can first show here, when the file system
// allocates its blocks late.
int SyncFile(const char* path) {
    if (int injected = FileFaultFor(FileOpSync)) return FolderErrorFromErrno(injected);
    errno = 0;
    return SyncPath(path, O_RDONLY) ? StatusOk : FolderErrorFromErrno(errno);
}
} // namespace

bool PortIsSystemFile(const char* path) {
    constexpr long kProcMagic = 0x9fa0, kSysfsMagic = 0x62656572, kDebugfsMagic = 0x64626720,
                   kTracefsMagic = 0x74726163, kSecurityfsMagic = 0x73636673;
    struct statfs info;
    if (!path || ::statfs(path, &info) != 0) return false;
    const long type = long(info.f_type);
    return type == kProcMagic || type == kSysfsMagic || type == kDebugfsMagic ||
           type == kTracefsMagic || type == kSecurityfsMagic;
}

int PortMakeTempFileName(const char* target, char* buffer) {
    buffer[0] = 0;
    if (!target || !*target) return StatusAccessDenied;
    struct stat info;
    if (::stat(target, &info) == 0 && !S_ISREG(info.st_mode)) return StatusNotRegularFile;
    if (::access(target, F_OK) == 0 && ::access(target, W_OK) != 0) return StatusAccessDenied;
    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(folder);
    std::string name = folder + "/" + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (name.size() >= kPathSize) return StatusAccessDenied;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    if (int injected = FileFaultFor(FileOpOpenWrite)) {
        buffer[0] = 0;
        return FolderErrorFromErrno(injected);
    }
    errno = 0;
    int fd = ::mkstemp(buffer);
    if (fd < 0) {
        const int error = errno;
        buffer[0] = 0;
        // A folder that is there but takes no new files (the system's tables) is locked, not
        // missing.
        struct stat folderInfo;
        if (error == ENOENT && ::stat(folder.c_str(), &folderInfo) == 0 &&
            S_ISDIR(folderInfo.st_mode))
            return StatusAccessDenied;
        return FolderErrorFromErrno(error);
    }
    ::close(fd);
    return StatusOk;
}

int PortReplaceFile(const char* target, const char* temporary) {
    if (!target || !temporary || !*target || !*temporary) return StatusAccessDenied;
    if (int injected = FileFaultFor(FileOpReplace)) return FolderErrorFromErrno(injected);
    struct stat info;
    mode_t mode;
    if (::stat(target, &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(temporary, mode) != 0) return StatusAccessDenied;
    if (int status = SyncFile(temporary)) return status;
    errno = 0;
    if (::rename(temporary, target) != 0) return FolderErrorFromErrno(errno);
    SyncPath(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    return StatusOk;
}

int PortShortFileStatus(const char* path) {
    if (int injected = FileFaultFor(FileOpWrite)) return FileErrorFromErrno(injected);
    errno = 0;
    const int fd = ::open(path, O_WRONLY | O_APPEND);
    if (fd < 0) return FolderErrorFromErrno(errno);
    // More than the writer's last buffer, so that the few bytes a nearly full disk may still
    // take are not mistaken for room.
    static const char probe[64 * 1024] = {};
    size_t done = 0;
    int error = 0;
    while (done < sizeof probe && !error) {
        errno = 0;
        const ssize_t n = ::write(fd, probe + done, sizeof probe - done);
        if (n > 0)
            done += size_t(n);
        else if (errno != EINTR)
            error = errno ? errno : ENOSPC;
    }
    ::close(fd);
    if (!error) return StatusSystemError; // the cause has gone; the file is still not whole
    return error == EDQUOT ? StatusDiskFull : FileErrorFromErrno(error);
}

int PortGetPrefsPath(char* buffer) {
    if (!gPrefsOverride.empty()) {
        CopyOut(gPrefsOverride, buffer);
        return 1;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/Korvelane");
    QDir().mkpath(folder);
    QString path = folder + QStringLiteral("/Korvelane Preferences.dat");
    CopyOut(QFile::encodeName(path).toStdString(), buffer);
    return 1;
}

void PortSetPrefsPath(const char* path) { gPrefsOverride = path ? path : ""; }

int PortGetToolFolder(char* buffer) {
    CopyOut(gToolFolder, buffer);
    return 1;
}

void PortSetToolFolder(const char* path) {
    gToolFolder = path ? std::string(path, strnlen(path, kPathSize - 1)) : std::string();
}
