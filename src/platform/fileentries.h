// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#pragma once

#include <filesystem>
#include <string_view>
#include <type_traits>

// How the listings read one folder: the entries of one kind, by the system's own calls on
// each platform (fileentries_posix.cpp, fileentries_win.cpp).
namespace fileentries {

using NativeView = std::basic_string_view<std::filesystem::path::value_type>;

enum class Kind
{
    Skip,
    File,
    Folder,
    Both // as the kind wanted: files and folders, each visited with its kind
};

// A callable taken by reference for the length of one call: no copy, no allocation.
class Visitor
{
public:
    // Implicit, so that a lambda is passed as it is; it must outlive the call it is passed to.
    template <typename F>
    Visitor(F &&f)
        : m_context(const_cast<void *>(static_cast<const void *>(&f))),
          m_call([](void *c, NativeView name, Kind kind) {
              auto &f = *static_cast<std::remove_reference_t<F> *>(c);
              if constexpr (std::is_invocable_v<decltype(f), NativeView, Kind>)
                  f(name, kind);
              else
                  f(name);
          })
    {}
    void operator()(NativeView name, Kind kind) const { m_call(m_context, name, kind); }

private:
    void *m_context;
    void (*m_call)(void *, NativeView, Kind);
};

// Calls visit(name) (or visit(name, kind)) for every entry of the wanted kind in folder, the
// name as a view of its native characters that lasts for the call. Hidden entries and "." and ".."
// are never visited; a link to a folder counts as the folder. 0 or an errno value.
int forEachEntry(const std::filesystem::path &folder, Kind wanted, Visitor visit);

} // namespace fileentries
