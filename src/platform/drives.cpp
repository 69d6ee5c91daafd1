// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "drives.h"

#include "nativepath.h"

#include <filesystem>

namespace {

// Windows names one folder in any letter case.
constexpr Qt::CaseSensitivity RootCase =
    std::filesystem::path::preferred_separator == '\\' ? Qt::CaseInsensitive : Qt::CaseSensitive;

} // namespace

QString driveOf(const QString &path, const QStringList &roots)
{
    const QString p = browserForm(path);
    QString best;
    for (const QString &r : roots) {
        // With the separator, root "/mnt/a" does not claim "/mnt/ab/x"; the equality test covers
        // the root itself.
        const QString withSep = withTrailingSeparator(r);
        const bool inside = p.compare(r, RootCase) == 0 || p.startsWith(withSep, RootCase);
        if (inside && r.size() > best.size())
            best = r;
    }
    return best;
}
