// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <vector>

class FolderReadShare;

// The hidden file list: the files of one folder, sorted case-insensitively.
//
// Listed are regular files and symbolic links that do not lead to a folder (a link is listed,
// and later moved, as the link itself). Sub-folders, "." names (hidden) and other special
// entries are left out. The order is case-insensitive ordinal, ties broken by exact code
// order, so it is the same on every run. There is no limit on the count.
class FileEnumerator
{
public:
    // Points the enumerator at a folder; nothing is read until refresh(). The names of the
    // folder read before are dropped.
    void setPath(const std::filesystem::path &folder);
    // Reads the folder. On failure the list is empty, errorString() says why, and false is
    // returned. An empty path gives an empty list and succeeds.
    bool refresh();
    // The same, telling share the folder's sub-folders as soon as they are read.
    bool refresh(FolderReadShare *share);

    // The folder in the browsers' form (see browserForm), as display text and native.
    QString path() const { return m_displayPath; }
    const std::filesystem::path &nativePath() const { return m_path; }

    int count() const { return int(m_names.size()); }
    const QString &name(int i) const { return m_names[i]; }
    const std::filesystem::path &nativeName(int i) const { return m_natives[size_t(i)]; }
    const QStringList &names() const { return m_names; }
    const std::vector<std::filesystem::path> &natives() const { return m_natives; }

    const QString &errorString() const { return m_error; }

private:
    std::filesystem::path m_path;
    QString m_displayPath;
    QStringList m_names;
    std::vector<std::filesystem::path> m_natives;
    QString m_error;
};

// The same listing as a function: names and natives in the enumerator's order.
struct FolderListing
{
    QStringList names;
    std::vector<std::filesystem::path> natives;
    QString error; // empty on success
};
FolderListing listFiles(const std::filesystem::path &folder, FolderReadShare *share = nullptr);

// The enumerator's order: whether the native name a comes before b.
bool listedBefore(const std::filesystem::path &a, const std::filesystem::path &b);
// Where each name of a listing stands in a later listing of the same folder (-1: gone from
// it), both in the enumerator's order: one walk over the two, so that the rows a user had
// selected are found again in a folder of a million names at the cost of comparing them.
std::vector<int> rowsInLater(const std::vector<std::filesystem::path> &earlier,
                             const std::vector<std::filesystem::path> &later);

// A listing of a folder's files that is on its way, announced by the thread that asks for it
// before its worker starts: a listing of the same folder's sub-folders asked for meanwhile
// (the folder tree, when the browsers are pointed at a folder, asks at the same moment as the
// file browser) takes them from that read instead of reading the folder a second time, which
// for a folder of a million files is a third of a second. The read tells its sub-folders
// before it sorts its files. A share dropped unused lets the waiting listings read for
// themselves.
class FolderReadShare
{
public:
    static std::shared_ptr<FolderReadShare> announce(const std::filesystem::path &folder);
    ~FolderReadShare();
    FolderReadShare(const FolderReadShare &) = delete;
    FolderReadShare &operator=(const FolderReadShare &) = delete;

    struct State;

private:
    explicit FolderReadShare(std::shared_ptr<State> state);
    friend FolderListing listFiles(const std::filesystem::path &, FolderReadShare *);
    std::shared_ptr<State> m_state;
};

// Visible sub-folders of a folder, in the order the file system yields them. A symbolic link
// to a folder is listed as a folder: the organize run moves a group's files through it, so the
// destination list, single matching and the run agree.
FolderListing listSubfolders(const std::filesystem::path &folder);
// How many files the enumerator would list in a folder (through a link to it, the files of
// the folder it leads to); -1 on failure.
qint64 countFiles(const std::filesystem::path &folder);
// The visible sub-folders of a folder as listSubfolders gives them, each with its count as
// countFiles gives it; cheaper than the two, as every sub-folder is opened within the folder.
struct CountedFolders
{
    FolderListing listing;
    std::vector<qint64> counts; // one per sub-folder
};
CountedFolders listSubfoldersCounted(const std::filesystem::path &folder);
