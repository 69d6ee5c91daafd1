#include "filelist.h"

#include "namekeys.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

const QString FileList::Alown = QStringLiteral("Alown");
const QString FileList::ModeNum = QStringLiteral("num");
const QString FileList::ModeDot = QStringLiteral("dot");

namespace {

// Hands out group strings so that neighbouring rows of one group share one string: groups come
// in runs, and an allocation per row is what made regrouping slow.
class GroupStrings
{
public:
    QString get(const QString &name, QStringView group)
    {
        if (group.size() == name.size())
            return name;
        if (m_last != group)
            m_last = group.toString();
        return m_last;
    }

private:
    QString m_last;
};

QStringView groupByMode(const QString &name, QStringView prefix, const QString &mode, int n)
{
    return mode == FileList::ModeNum ? prefix : cutBaseNameView(name, n);
}

} // namespace

std::vector<FileRow> FileList::LoadFileList(const QStringList &names,
                                            const std::vector<std::filesystem::path> &natives,
                                            const QString &folderPath, const QString &cutMode,
                                            int n, const QStringList &destFolderNames)
{
    const qsizetype count = names.size();
    std::vector<FileRow> rows;
    rows.reserve(size_t(count));

    // Each key is computed once; views point into the names, which outlive this call.
    std::vector<QStringView> keys;
    keys.reserve(size_t(count));
    for (const QString &name : names)
        keys.push_back(namePrefixView(name));

    // Matching by hash gives the same answer as scanning the destination rows for the first
    // equal name, since a match sets the group to the key itself.
    QSet<QStringView> folders;
    folders.reserve(destFolderNames.size());
    for (const QString &f : destFolderNames)
        folders.insert(f);

    const bool haveNatives = natives.size() == size_t(count);
    GroupStrings groups;
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = names[i];
        const QStringView key = keys[size_t(i)];
        const bool likeBefore = i > 0 && keys[size_t(i - 1)] == key;
        const bool likeAfter = i + 1 < count && keys[size_t(i + 1)] == key;

        FileRow row;
        row.fileName = name;
        row.path = folderPath;
        if (haveNatives)
            row.nativeName = natives[size_t(i)];
        else
            row.nativeName = std::filesystem::path(QFile::encodeName(name).toStdString());

        if (!likeBefore && !likeAfter)
            row.group = folders.contains(key) ? groups.get(name, key) : Alown;
        else
            row.group = groups.get(name, groupByMode(name, key, cutMode, n));
        rows.push_back(std::move(row));
    }
    return rows;
}

void FileList::LoadFileList(const QStringList &names,
                            const std::vector<std::filesystem::path> &natives,
                            const QString &folderPath, const QStringList &destFolderNames)
{
    m_rows = rowsFor(names, natives, folderPath, destFolderNames);
}

std::vector<FileRow> FileList::rowsFor(const QStringList &names,
                                       const std::vector<std::filesystem::path> &natives,
                                       const QString &folderPath,
                                       const QStringList &destFolderNames) const
{
    std::vector<FileRow> rows =
        LoadFileList(names, natives, folderPath, m_cutMode, m_length, destFolderNames);
    applySort(rows, m_sort, &FileList::columnText);
    return rows;
}

void FileList::regroup()
{
    const int n = m_length;
    const bool num = m_cutMode == ModeNum;
    const bool dot = m_cutMode == ModeDot;
    if (!num && !dot)
        return;
    GroupStrings groups;
    for (FileRow &row : m_rows) {
        if (row.group == Alown)
            continue;
        const QStringView g = num ? namePrefixView(row.fileName) : cutBaseNameView(row.fileName, n);
        if (row.group != g)
            row.group = groups.get(row.fileName, g);
    }
}

void FileList::switchMode(const QString &key)
{
    if (key == QLatin1String("len"))
        m_cutMode = ModeDot;
    else if (key == QLatin1String("num"))
        m_cutMode = ModeNum;
    regroup();
}

void FileList::MatchSinglesToFolders(const QStringList &destFolderNames)
{
    if (m_rows.empty() || destFolderNames.isEmpty())
        return;
    QSet<QStringView> folders;
    folders.reserve(destFolderNames.size());
    for (const QString &f : destFolderNames)
        folders.insert(f);
    GroupStrings groups;
    for (FileRow &row : m_rows) {
        if (row.group != Alown)
            continue;
        const QStringView key = namePrefixView(row.fileName);
        if (folders.contains(key))
            row.group = groups.get(row.fileName, key);
    }
}

int FileList::renameGroup(const QString &from, const QString &to)
{
    int renamed = 0;
    for (FileRow &row : m_rows) {
        if (row.group == from) {
            row.group = to; // shared: one string for the whole group
            ++renamed;
        }
    }
    return renamed;
}

void FileList::setLeftOut(const std::vector<int> &rows, bool leftOut)
{
    for (const int r : rows) {
        if (leftOut)
            m_leftOut.insert(row(r).fileName);
        else
            m_leftOut.remove(row(r).fileName);
    }
}

int FileList::leftOutCount() const
{
    if (m_leftOut.isEmpty())
        return 0;
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [this](const FileRow &r) { return isLeftOut(r); }));
}

void FileList::setSource(const QString &displayPath, const std::filesystem::path &nativePath)
{
    m_leftOut.clear();
    const QChar sep = QDir::separator();
    m_sourcePath = displayPath.endsWith(sep) || displayPath.isEmpty() ? displayPath
                                                                      : displayPath + sep;
    m_sourceNative = nativePath;
}

void FileList::setSortState(const SortState &state)
{
    m_sort = state;
    applySort(m_rows, m_sort, &FileList::columnText);
}

void FileList::columnClick(int headerIndex)
{
    SortState s = m_sort;
    s.columnClick(headerIndex);
    setSortState(s);
}

QString FileList::columnText(const FileRow &row, int column)
{
    switch (column) {
    case 1:
        return row.path;
    case 2:
        return row.group;
    default:
        return row.fileName;
    }
}
