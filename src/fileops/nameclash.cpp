// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "nameclash.h"

#include "fileidentity.h"
#include "filesystem.h"
#include "nativepath.h"

namespace fs = std::filesystem;

namespace {

using Kind = FileIdentity::Kind;

// On true, both identities are filled in, so the caller can compare sizes without asking the disk
// again.
bool twoFiles(const fs::path &a, const fs::path &b, FileIdentity &ida, FileIdentity &idb)
{
    if (identityOf(a, ida) != 0 || identityOf(b, idb) != 0)
        return false;
    // A link, a folder or one file under two names (a hard link, a group folder that is the
    // source folder) is no copy that could go.
    return ida.kind == Kind::File && idb.kind == Kind::File && !ida.sameFile(idb);
}

} // namespace

ClashKind compareClash(FileSystem &fsys, NameClash &clash)
{
    FileIdentity source, other;
    // The stamps are taken before the contents are read, so a write during or after the hashing
    // shows up as a changed stamp in stillIdentical().
    if (!twoFiles(clash.source, clash.other, source, other) ||
        fsys.stamp(clash.source, clash.sourceStamp) != 0 ||
        fsys.stamp(clash.other, clash.otherStamp) != 0)
        return ClashKind::Unknown;
    if (source.size != other.size)
        return ClashKind::Different;
    ContentHash a, b;
    if (fsys.hashFile(clash.source, a) != 0 || fsys.hashFile(clash.other, b) != 0)
        return ClashKind::Unknown;
    return a == b ? ClashKind::Identical : ClashKind::Different;
}

bool stillIdentical(FileSystem &fsys, const NameClash &clash)
{
    FileIdentity source, other;
    FileSystem::Stamp sourceNow, otherNow;
    // Kinds and identities are asked afresh, but no contents are read; a call that fails counts as
    // a change.
    return twoFiles(clash.source, clash.other, source, other) &&
           fsys.stamp(clash.source, sourceNow) == 0 && fsys.stamp(clash.other, otherNow) == 0 &&
           sourceNow == clash.sourceStamp && otherNow == clash.otherStamp;
}

fs::path numberedName(const fs::path &name, int n)
{
    const fs::path::string_type &text = name.native();
    const auto dot = text.rfind(fs::path::value_type('.'));
    // Only the last dot splits the name: "a.tar.gz" with n = 2 becomes "a.tar (2).gz".
    const std::size_t stemEnd = dot == fs::path::string_type::npos || dot == 0 ? text.size() : dot;
    return fs::path(text.substr(0, stemEnd) + nativePath(QStringLiteral(" (%1)").arg(n)).native() +
                    text.substr(stemEnd));
}

fs::path FoldedNames::find(const fs::path &folder, const fs::path &name)
{
    FileIdentity id;
    if (identityOf(folder / name, id) == 0)
        return folder / name;
    const QString key = displayName(name).toCaseFolded();
    auto it = m_folders.find(folder);
    // Read again when the name is not found: it may have come since (a file this run moved).
    for (int pass = 0; pass < 2; ++pass) {
        // A listing kept from an earlier call is searched first and read again on a miss; a new
        // folder is read in pass 0 and searched in pass 1. Either way one call reads the folder at
        // most once.
        if (it != m_folders.end()) {
            const auto found = it->second.find(key);
            if (found != it->second.end())
                return folder / found->second;
            if (pass == 1)
                break;
        }
        std::map<QString, fs::path> names;
        std::error_code ec;
        // An error ends the listing with the names read so far. Of entries that fold to one key,
        // emplace keeps the first.
        for (fs::directory_iterator e(folder, ec), end; !ec && e != end; e.increment(ec))
            names.emplace(displayName(e->path().filename()).toCaseFolded(), e->path().filename());
        // Replaces an outdated listing and leaves the iterator on the new one for the next pass.
        it = m_folders.insert_or_assign(folder, std::move(names)).first;
    }
    return {};
}
