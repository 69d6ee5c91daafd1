// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "preview/picturedecoder.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Opens the file by its native name: on Linux a name need not be UTF-8, and only the bytes
// as they are open it.
bool openNative(QFile &file, const std::filesystem::path &path, QString *error)
{
#ifdef Q_OS_WIN
    file.setFileName(QString::fromStdWString(path.wstring()));
    if (file.open(QIODevice::ReadOnly))
        return true;
    *error = file.errorString();
    return false;
#else
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (file.open(f, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    *error = file.errorString();
    std::fclose(f);
    return false;
#endif
}

bool turnsSideways(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

DecodedPicture decodePicture(const std::filesystem::path &path, QSize box)
{
    DecodedPicture out;
    QFile file;
    QString why;
    if (!openNative(file, path, &why)) {
        out.error = QStringLiteral("This file cannot be read: %1.").arg(why);
        return out;
    }
    out.bytes = file.size();
    if (out.bytes == 0) {
        out.error = QStringLiteral("This file is empty: there is no picture in it.");
        return out;
    }

    QImageReader reader(&file);
    // The content decides: a text file named .jpg is no picture, a PNG named .jpg is one.
    reader.setDecideFormatFromContent(true);
    // Camera pictures stand the way they were taken.
    reader.setAutoTransform(true);
    out.format = reader.format();
    if (out.format.isEmpty()) {
        out.error = QStringLiteral("This file is not a picture, or not one in a format Frondel "
                                   "shows (%1).")
                        .arg(readablePictureFormats());
        return out;
    }

    // The reader's size is the stored one; the scaled size is asked for in that orientation.
    const QSize stored = reader.size();
    const bool sideways = turnsSideways(reader.transformation());
    out.fullSize = sideways ? stored.transposed() : stored;
    if (out.fullSize.isValid() && box.isValid() &&
        (out.fullSize.width() > box.width() || out.fullSize.height() > box.height())) {
        QSize fit = out.fullSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(sideways ? fit.transposed() : fit);
    }

    out.image = reader.read();
    if (out.image.isNull()) {
        switch (reader.error()) {
        case QImageReader::InvalidDataError:
            out.error = QStringLiteral("This picture is damaged or cut short and cannot be shown "
                                       "(%1).")
                            .arg(reader.errorString());
            break;
        case QImageReader::DeviceError:
            out.error = QStringLiteral("This file cannot be read: %1.").arg(reader.errorString());
            break;
        case QImageReader::UnknownError: // Qt's words for it would be "Unknown error"
            out.error = QStringLiteral("This picture cannot be shown: the reader of its format "
                                       "gave up without a reason.");
            break;
        default: // too large to hold, or a reader's own refusal
            out.error =
                QStringLiteral("This picture cannot be shown (%1).").arg(reader.errorString());
            break;
        }
        return out;
    }
    if (!out.fullSize.isValid())
        out.fullSize = out.image.size();
    return out;
}

QString readablePictureFormats()
{
    QStringList names;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &f : formats) {
        // One name per format: "jpg" and "jpeg" are one.
        if (f == "jpg" || f == "tif")
            continue;
        names << QString::fromLatin1(f).toUpper();
    }
    return names.join(QStringLiteral(", "));
}
