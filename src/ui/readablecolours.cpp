// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "readablecolours.h"

#include <QPalette>

#include <cmath>

namespace ReadableColours {

namespace {

double channel(double c)
{
    // Undoes the sRGB curve, so that channels can be added as amounts of light: linear near black,
    // a power above.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastOf(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, black and white 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    return contrastOf(a, b);
}

namespace {

// text moved towards background as far as it goes while keeping minContrast against it.
QColor towards(const QColor &text, const QColor &background, double minContrast)
{
    // Past this check the unmixed text is known to keep the contrast, which the search needs for
    // its start at lo = 0.
    if (contrast(text, background) <= minContrast)
        return text; // a palette of little contrast: its text as it is
    // Contrast falls as the colour nears the background: find the furthest step that keeps it.
    double lo = 0, hi = 1;
    // Twenty halvings narrow the step to about a millionth, finer than an 8-bit channel can show.
    for (int i = 0; i < 20; ++i) {
        const double t = (lo + hi) / 2;
        if (contrast(mix(text, background, t), background) >= minContrast)
            lo = t;
        else
            hi = t;
    }
    // lo has passed the test throughout, while hi may fall just short.
    return mix(text, background, lo);
}

} // namespace

QColor muted(const QPalette &palette, double minContrast)
{
    return towards(palette.color(QPalette::Active, QPalette::Text),
                   palette.color(QPalette::Active, QPalette::Base), minContrast);
}

QColor mutedOnWindow(const QPalette &palette)
{
    return towards(palette.color(QPalette::Active, QPalette::WindowText),
                   palette.color(QPalette::Active, QPalette::Window), 4.6);
}

QColor alert(const QPalette &palette)
{
    const QColor red(0xb0, 0x00, 0x20);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // On white the red reaches about 7.3 and stays as it is; on black it has about 2.9 and must be
    // mixed. Where the text itself falls below 4.6, the search would have no end that passes, so
    // the red is kept.
    if (contrast(red, window) >= 4.6 || contrast(text, window) < 4.6)
        return red;
    double lo = 0, hi = 1; // the least step towards the text that reads
    for (int i = 0; i < 20; ++i) {
        const double t = (lo + hi) / 2;
        if (contrast(mix(red, text, t), window) >= 4.6)
            hi = t;
        else
            lo = t;
    }
    // Here hi is the passing end, the reverse of towards().
    return mix(red, text, hi);
}

QColor leftOut(const QPalette &palette)
{
    return muted(palette, 4.6);
}

QColor fileDate(const QPalette &palette)
{
    // The higher minimum keeps this colour nearer to the text than leftOut() where the palette has
    // the contrast to spare.
    return muted(palette, 6.0);
}

QColor gone(const QPalette &palette)
{
    return muted(palette, 4.6);
}

QColor textOn(const QColor &background, const QPalette &palette)
{
    // A later candidate must be strictly better, so the palette's text wins a tie. Black and white
    // come last as a floor: one of them reaches about 4.58 on any background.
    QColor best = palette.color(QPalette::Text);
    for (const QColor &c :
         {palette.color(QPalette::WindowText), palette.color(QPalette::BrightText),
          QColor(Qt::black), QColor(Qt::white)})
        if (contrast(c, background) > contrast(best, background))
            best = c;
    return best;
}

} // namespace ReadableColours
