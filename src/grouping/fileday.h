// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

// The day a picture was taken and where that came from, in four bytes: a million rows carry
// one each, read only when the date mode needs it.
class FileDay
{
public:
    enum class Source : quint8
    {
        None,     // not read
        Taken,    // the picture's own record of when it was taken (EXIF)
        FileTime, // the file's modification time: the picture said nothing usable
    };

    FileDay() = default;
    // A day from year 1 to 9999 with its source; any other date gives a day not read.
    FileDay(QDate date, Source source);

    bool isNull() const { return m_bits == 0; }
    Source source() const { return Source(m_bits & SourceMask); }
    QDate date() const;

    // The day as YYYY-MM-DD (ten characters), written without allocating.
    void writeText(char16_t (&out)[10]) const;
    QString text() const;

    friend bool operator==(FileDay a, FileDay b) { return a.m_bits == b.m_bits; }

private:
    static constexpr quint32 SourceMask = 3;
    quint32 m_bits = 0; // the Julian day shifted past the two bits of the source
};
