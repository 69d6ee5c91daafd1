#include "sortingsession.h"

#include "messagesink.h"
#include "nativepath.h"
#include "organizer.h"
#include "undorun.h"

SortingSession::SortingSession(MessageSink &messages, FileSystem &fs)
    : m_messages(messages), m_destination(fs)
{}

SortingSession::~SortingSession() = default;

bool SortingSession::source(const QString &folder, const std::filesystem::path &native)
{
    m_files.setSource(folder, native);
    m_File2.setPath(native);
    const bool read = m_File2.refresh();
    if (!read)
        m_messages.showMessage(
            QStringLiteral("Cannot read the folder %1: %2").arg(folder, m_File2.errorString()),
            oopsTitle());
    loadFileList();
    return read;
}

bool SortingSession::destination(const QString &parent, const std::filesystem::path &native)
{
    m_destination.setSorted(false);
    const bool usable = m_destination.SetDestination(parent, native, m_messages);
    m_destination.setSortColumn(0);
    m_destination.setSorted(true);
    m_files.MatchSinglesToFolders(m_destination.folderNames());
    return usable;
}

std::unique_ptr<MoveRun> SortingSession::organizeRun(FileSystem &fs, OrganizeObserver *observer)
{
    return std::make_unique<OrganizeRun>(*this, fs, observer);
}

std::unique_ptr<MoveRun> SortingSession::undoRun(FileSystem &fs, OrganizeObserver *observer)
{
    return std::make_unique<UndoRun>(*this, fs, observer);
}

OrganizeReport SortingSession::organize(FileSystem &fs, OrganizeObserver *observer)
{
    return runOnThisThread(*organizeRun(fs, observer), observer);
}

OrganizeReport SortingSession::undo(FileSystem &fs, OrganizeObserver *observer)
{
    return runOnThisThread(*undoRun(fs, observer), observer);
}

void SortingSession::reloadFileList()
{
    m_File2.setPath(m_files.sourceNativePath());
    m_File2.refresh();
    loadFileList();
}

void SortingSession::loadFileList()
{
    m_files.LoadFileList(m_File2.names(), m_File2.natives(), m_File2.path(),
                         m_destination.folderNames());
}

bool SortingSession::relistDestinationHolding(const QString &folder)
{
    const QString &root = m_destination.DestRoot();
    if (root.isEmpty() || !m_destination.usable() ||
        !withTrailingSeparator(folder).startsWith(root))
        return false;
    // Files went from a group folder: its count is read again, with every other.
    m_destination.clear();
    m_destination.ListDestinationFolders(m_messages);
    return true;
}
