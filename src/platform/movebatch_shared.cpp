// The steps of a move batch that are the same on every platform.
#include "movebatch.h"
#include "movebatchfailure.h"

#include <cerrno>

using MoveStatus = FileSystem::MoveStatus;

QString copyFailed(int err)
{
    switch (err) {
    case EFBIG:
        return QStringLiteral("copy failed: the file is too large for this disk (a FAT32 disk "
                              "takes files of up to 4 GiB)");
    case ENOSPC:
        return QStringLiteral("copy failed: the disk is full");
#ifdef EDQUOT // not reported on Windows
    case EDQUOT:
        return QStringLiteral("copy failed: your share of the disk (quota) is used up");
#endif
    default:
        return QStringLiteral("copy failed: %1").arg(errorText(err));
    }
}

void MoveBatch::finish(Pending &p, MoveStatus status, const QString &error)
{
    p.stage = Stage::Done;
    p.result = {status, error};
}

// The flushed copies take their real names, never replacing what is there.
void MoveBatch::placeCopies()
{
    for (Pending &p : m_pending) {
        if (p.stage != Stage::Copied)
            continue;
        const int err = m_fs.renameNoReplace(p.temp, p.target);
        if (err == 0) {
            p.stage = Stage::Placed;
            continue;
        }
        // Asked before the copy is removed: a refused name leaves the folder and the copy there.
        const QString why = err == EEXIST ? QString() : moveFailed(err, p.temp, p.target, true);
        m_fs.removeFile(p.temp);
        if (err == EEXIST)
            finish(p, MoveStatus::TargetExists);
        else
            finish(p, MoveStatus::Failed, why);
    }
}
