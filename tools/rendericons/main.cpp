// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

// frondel-rendericons SIZE IN.svg OUT.png [SIZE IN.svg OUT.png ...]
// Draws each SVG into a square transparent PNG of SIZE pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Works through the arguments in triples, in order, and stops at the first failure with exit code
// 1, leaving PNGs already written in place; a malformed argument list exits with 2 before any
// drawing.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Read from app, not argv, so options Qt consumes itself, such as -platform, don't upset the
    // count of three.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() % 3 != 0) {
        std::fprintf(stderr, "usage: frondel-rendericons SIZE IN.svg OUT.png ...\n");
        return 2;
    }
    for (qsizetype i = 0; i < args.size(); i += 3) {
        // toInt() gives 0 for text that isn't a number, so the size check below rejects it too.
        const int size = args[i].toInt();
        QSvgRenderer svg(args[i + 1]);
        if (size <= 0 || !svg.isValid()) {
            std::fprintf(stderr, "frondel-rendericons: cannot read %s\n", qPrintable(args[i + 1]));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the SVG paints
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        if (!image.save(args[i + 2], "PNG")) {
            std::fprintf(stderr, "frondel-rendericons: cannot write %s\n", qPrintable(args[i + 2]));
            return 1;
        }
    }
    return 0;
}
