// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "desktopshell.h"

#include "nativepath.h"

#include <QUrl>

#include <array>
#include <system_error>
#include <utility>

namespace {

// Targets that are addresses rather than files. A fixed list, so that a Windows drive
// ("C:") or a file name with a colon is never taken for a scheme.
bool isAddress(const QString &target)
{
    static const std::array<QLatin1StringView, 5> schemes = {
        QLatin1StringView("mailto:"), QLatin1StringView("http:"), QLatin1StringView("https:"),
        QLatin1StringView("ftp:"), QLatin1StringView("file:")};
    for (const QLatin1StringView &scheme : schemes) {
        if (target.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QUrl shellOpenUrl(const std::filesystem::path &target, const std::filesystem::path &directory)
{
    if (target.empty())
        return {};
    const QString text = shownText(displayName(target));
    if (isAddress(text))
        return QUrl(text, QUrl::TolerantMode);

    // operator/ keeps an absolute target as it is.
    std::filesystem::path local = directory.empty() ? target : directory / target;
    if (local.is_relative()) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(local, ec);
        if (ec)
            return {};
        local = std::move(absolute);
    }
    return localFileUrl(local);
}

std::vector<std::filesystem::path> splitSourceList(const std::filesystem::path::string_type &list)
{
    using String = std::filesystem::path::string_type;
    std::vector<std::filesystem::path> entries;
    String::size_type start = 0;
    while (start < list.size()) {
        String::size_type end = list.find(String::value_type(0), start);
        if (end == String::npos)
            end = list.size(); // an unterminated last entry still counts
        if (end == start)
            break; // the empty entry ends the list
        entries.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}
