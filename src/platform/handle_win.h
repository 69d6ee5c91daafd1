// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include "longpath_win.h"

#include <windows.h>

// Closes a handle when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_h; }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE; }
    // Closes now; 0 or an errno value.
    int reset()
    {
        int err = 0;
        if (valid() && !CloseHandle(m_h))
            err = errnoFromWin32(GetLastError());
        m_h = INVALID_HANDLE_VALUE;
        return err;
    }

private:
    HANDLE m_h;
};
