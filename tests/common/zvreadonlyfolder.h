// A folder nothing can be written into while the object lives: its mode
// loses the write bits and, for root (whom the mode does not stop), the
// folder is made immutable. Both are undone when the object goes, so the
// folder can be removed. A file given instead is made read-only alike.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ZvTest {

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder)
        : path(folder)
        , mode(QFile::permissions(folder))
    {
        QFile::setPermissions(path, mode & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
        if (::geteuid() == 0)
            immutable = setImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        if (immutable)
            setImmutable(false);
        QFile::setPermissions(path, mode);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // True when a write into the folder (or to the file) is refused (false
    // when the file system keeps no immutable mark for root).
    bool holds() const
    {
        if (!QFileInfo(path).isDir()) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
            if (fd < 0)
                return true;
            ::close(fd);
            return false;
        }
        const QByteArray probe = QFile::encodeName(path + "/.zvprobe");
        const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString path;
    QFile::Permissions mode;
    bool immutable = false;
};

} // namespace ZvTest
