/*
 * Shows a file enumerator's names as a flat, one-column list. Each change of folder or content is
 * wrapped in a model reset, so views drop their selection and read all rows anew.
 */
#include "filebrowsermodel.h"

#include "nativepath.h"

FileBrowserModel::FileBrowserModel(QObject *parent) : QAbstractListModel(parent) {}

int FileBrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_enumerator.count();
}

QVariant FileBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_enumerator.count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shownText(m_enumerator.name(index.row()));
    return {};
}

void FileBrowserModel::setPath(const std::filesystem::path &folder)
{
    beginResetModel();
    m_enumerator.setPath(folder);
    m_enumerator.refresh();
    endResetModel();
}

void FileBrowserModel::refresh(const FileEnumerator *fresh)
{
    beginResetModel();
    // A listing of another folder is ignored and the disk is read instead; a matching one saves
    // that second reading.
    if (fresh && fresh->nativePath() == m_enumerator.nativePath())
        m_enumerator = *fresh;
    else
        m_enumerator.refresh();
    endResetModel();
}
