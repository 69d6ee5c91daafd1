// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "fileday.h"

FileDay::FileDay(QDate date, Source source, bool fromPair)
{
    // Returning early leaves m_bits at 0, the value isNull() tests for.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999 || source == Source::None)
        return;
    // 2000-01-01 is Julian day 2451545: shifted by 5 that is 78449440, and Taken makes it
    // 78449441. Year 9999 still fits in 32 bits.
    m_bits = quint32(date.toJulianDay()) << DayShift | quint32(source) | (fromPair ? PairBit : 0);
}

QDate FileDay::date() const
{
    return isNull() ? QDate() : QDate::fromJulianDay(qint64(m_bits >> DayShift));
}

void FileDay::writeText(char16_t (&out)[10]) const
{
    int y = 0, m = 0, d = 0;
    date().getDate(&y, &m, &d);
    // Fills from the right, so 7 in width 2 becomes "07".
    const auto digits = [&](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[at + i] = char16_t(u'0' + value % 10);
    };
    digits(0, y, 4);
    out[4] = u'-';
    digits(5, m, 2);
    out[7] = u'-';
    digits(8, d, 2);
}

QString FileDay::text() const
{
    // getDate() gives zeros for an invalid date, which would read "0000-00-00".
    if (isNull())
        return {};
    char16_t buf[10];
    writeText(buf);
    return QString(reinterpret_cast<const QChar *>(buf), 10);
}
