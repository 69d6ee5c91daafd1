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
        None,           // not read
        Taken,          // the picture's EXIF record of when it was taken
        FileTime,       // the file's modification time: the file said nothing usable
        Xmp,            // an XMP packet inside the file
        Iptc,           // IPTC DateCreated
        QuickTimeLocal, // Apple's creation date in a movie (with its own offset)
        QuickTime,      // a movie header's creation time (UTC, taken as the local day)
        Riff,           // an AVI's date
        Avchd,          // an AVCHD stream's date
        Sidecar,        // NAME.xmp or NAME.EXT.xmp beside the file
    };

    FileDay() = default;
    // A day from year 1 to 9999 with its source; any other date gives a day not read.
    // fromPair: the day is that of another file of the same name, whose source it names.
    FileDay(QDate date, Source source, bool fromPair = false);

    bool isNull() const { return m_bits == 0; }
    Source source() const { return Source(m_bits & SourceMask); }
    bool fromPair() const { return m_bits & PairBit; }
    // Whether the file (or its pair) said when it was taken.
    bool isTaken() const { return !isNull() && source() != Source::FileTime; }
    QDate date() const;

    // The day as YYYY-MM-DD (ten characters), written without allocating.
    void writeText(char16_t (&out)[10]) const;
    QString text() const;

    friend bool operator==(FileDay a, FileDay b) { return a.m_bits == b.m_bits; }

private:
    static constexpr quint32 SourceMask = 15, PairBit = 16, DayShift = 5;
    quint32 m_bits = 0; // the Julian day shifted past the source's four bits and the pair's
};
