// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <QString>

// The author's name and contact settings the About window shows. An empty setting leaves its
// label out.
struct AboutContacts
{
    QString authorName;
    QString contactEmail; // shown on the About page and at the end of the help text
    QString mailLink;     // the address the e-mail label opens; the shown one when empty
    QString homePage;

    // The settings fixed when the program was configured.
    static AboutContacts configured();
};
