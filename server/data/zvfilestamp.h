// What tells one state of a file from another without reading it: its
// inode, size and modification time (ns). A write through SQLite changes the
// size or the time; a file put in its place has another inode.
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

struct ZvFileStamp
{
    qint64 inode = -1; // -1: no such file
    qint64 size = -1;
    qint64 modified = -1; // ns

    bool operator==(const ZvFileStamp &other) const
    {
        return inode == other.inode && size == other.size && modified == other.modified;
    }
    bool operator!=(const ZvFileStamp &other) const { return !(*this == other); }

    static ZvFileStamp of(const QString &file)
    {
        struct stat info;
        ZvFileStamp stamp;
        if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
            stamp.inode = qint64(info.st_ino);
            stamp.size = qint64(info.st_size);
            stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
        return stamp;
    }
};
