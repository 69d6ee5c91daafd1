// The steps of a move batch that are the same on every platform.
#include "movebatch.h"
#include "movebatchfailure.h"

#include <cerrno>

using MoveStatus = FileSystem::MoveStatus;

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
