#pragma once

#include <QString>
#include <QStringList>

class Destination;
class FileEnumerator;
class FileList;
class FileSystem;
class MessageSink;

// What the window shows while a run works.
class OrganizeObserver
{
public:
    virtual ~OrganizeObserver() = default;
    // The destination list now holds the run's group rows.
    virtual void groupRowsReady() {}
    // At the start of every row: value counts from 1 to maximum. The bar becomes visible.
    virtual void progress(int value, int maximum) { (void)value, (void)maximum; }
    // The file browser should re-read its folder (moved files vanish from it).
    virtual void refreshFileBrowser() {}
    // The run is over; the bar is hidden.
    virtual void finished() {}
};

// The account of one run.
struct OrganizeReport
{
    bool refused = false; // no destination or no file: nothing was done but the rebuild
    int moved = 0;
    int skipped = 0;      // vanished source, or a file of that name already in its folder
    int failed = 0;       // could not be moved; each is still complete at its source
    QStringList failures; // "name: reason" for every failed file
};

// Everything one run works on. File2 is the hidden enumerator shared with the destination
// listing; the run points it at the source folder again before rebuilding the file list.
struct OrganizeContext
{
    FileList &files;
    Destination &destination;
    FileEnumerator &File2;
    FileSystem &fs;
    MessageSink &messages;
    OrganizeObserver *observer = nullptr;
};

// Whether a group can name its folder: one plain folder name directly under the root, never
// "." or ".." and never a path. The empty group is not a folder name: its files go into the
// root itself.
bool isGroupFolderName(const QString &group);

// Creates one folder per run of equal groups in list order, writing a destination row for
// each. Returns false (after the refusal message) when no destination is set or the file list
// is empty.
bool CreateGroupFolders(OrganizeContext &ctx, OrganizeReport &report);

// The whole run: group folders, every row's file moved into its folder in list order, then
// both lists rebuilt from the disk. Failures are told in one message at the end.
OrganizeReport OrganizeFiles(OrganizeContext &ctx);
