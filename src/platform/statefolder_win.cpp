/*
 * Joins the folder name to LOCALAPPDATA as wide text, so non-ASCII user names survive.
 */
#include "statefolder.h"

#include <QString>

std::filesystem::path runStateFolder()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        return {};
    return std::filesystem::path(base.toStdWString()) / L"Frondel";
}
