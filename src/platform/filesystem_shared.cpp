// The parts of FileSystem that are the same on every platform.
#include "filesystem.h"

#include "movebatch.h"

#include <system_error>

namespace fs = std::filesystem;

FileSystem::MoveResult FileSystem::moveFile(const fs::path &source, const fs::path &target)
{
    MoveResult result;
    MoveBatch batch(*this, [&result](std::size_t, const MoveResult &r) { result = r; });
    batch.add(source, target, 0);
    batch.commit();
    return result;
}

FileSystem &realFileSystem()
{
    static FileSystem fs;
    return fs;
}

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::generic_category().message(err));
}
