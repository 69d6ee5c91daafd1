// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// frondel-imageprobe FOLDER RESULT
//
// Decodes every file of FOLDER as the quick preview does and writes one line per file to
// RESULT: "name: format width x height" or "name: error ...". Run beside an unpacked program,
// it shows that the image-format plugins shipped with it load. The exit code is 0 when every
// file decoded.
#include "preview/picturedecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: frondel-imageprobe FOLDER RESULT\n");
        return 2;
    }
    QFile result(args.at(2));
    if (!result.open(QIODevice::WriteOnly | QIODevice::Text))
        return 2;
    QTextStream out(&result);
    const QDir folder(args.at(1));
    bool all = true;
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        const DecodedPicture p = decodePicture(path.toStdWString(), QSize(64, 64));
        if (p.image.isNull()) {
            all = false;
            out << name << ": error " << p.error << '\n';
        } else {
            out << name << ": " << p.format << ' ' << p.fullSize.width() << " x "
                << p.fullSize.height() << '\n';
        }
    }
    return all && !names.isEmpty() ? 0 : 1;
}
