# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Frondel authors

# The Debian package (scripts/package builds it): CPack's Debian generator over the install
# rules, plus the files a .deb carries besides the program: a manual page, the copyright file
# and the package's changelog.

# Frondel is free software under the GNU GPL, version 3 or later (LICENSE at the top of the
# source). The copyright file names it by its SPDX name, with the notice Debian asks for: the
# text itself is in every Debian system's common-licenses.
set(FRONDEL_LICENSE "GPL-3.0-or-later")
string(CONCAT FRONDEL_LICENSE_TEXT
    "This program is free software: you can redistribute it and/or modify it\n"
    "under the terms of the GNU General Public License as published by the Free\n"
    "Software Foundation, either version 3 of the License, or (at your option)\n"
    "any later version.\n"
    "\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT\n"
    "ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or\n"
    "FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for\n"
    "more details.\n"
    "\n"
    "On Debian systems, the complete text of the GNU General Public License\n"
    "version 3 can be found in \"/usr/share/common-licenses/GPL-3\".")
# Debian wants a contact address for the package. The contact e-mail when one is set, else the
# address of whoever builds the package (Debian's DEBFULLNAME and DEBEMAIL), else a placeholder
# in the reserved .invalid domain, which no mail reaches.
if(FRONDEL_CONTACT_EMAIL)
  set(_maintainer "${FRONDEL_AUTHOR_NAME} <${FRONDEL_CONTACT_EMAIL}>")
elseif(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(_maintainer "${FRONDEL_AUTHOR_NAME} <$ENV{DEBEMAIL}>")
  endif()
else()
  set(_maintainer "${FRONDEL_AUTHOR_NAME} <frondel@package.invalid>")
endif()
set(FRONDEL_DEB_MAINTAINER "${_maintainer}" CACHE STRING "Maintainer of the Debian package: Name <address>")

# The release's date comes from the metadata's entry for this version (written there as
# @PROJECT_VERSION@ or as the number), so the changelog, the manual page and the copyright year
# agree with what software centres show.
file(READ ${PROJECT_SOURCE_DIR}/data/frondel.metainfo.xml.in _metainfo)
string(REPLACE "." "\\." _version_re "${PROJECT_VERSION}")
if(_metainfo MATCHES "<release version=\"(@PROJECT_VERSION@|${_version_re})\" date=\"(([0-9]+)-[0-9]+-[0-9]+)\"")
  set(FRONDEL_RELEASE_DATE ${CMAKE_MATCH_2})
  set(FRONDEL_RELEASE_YEAR ${CMAKE_MATCH_3})
else()
  message(WARNING "data/frondel.metainfo.xml.in has no <release> entry for ${PROJECT_VERSION}; "
                  "the package is dated today")
  string(TIMESTAMP FRONDEL_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP FRONDEL_RELEASE_YEAR "%Y" UTC)
endif()
execute_process(COMMAND date -u -R -d "${FRONDEL_RELEASE_DATE}"
                OUTPUT_VARIABLE FRONDEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# The copyright file's licence text: continuation lines start with a space, empty ones are " .".
string(REPLACE "\\n" "\n" _text "${FRONDEL_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" _text "${_text}")
string(REPLACE "\n" "\n " FRONDEL_LICENSE_PARAGRAPH " ${_text}")
if(FRONDEL_CONTACT_EMAIL)
  set(FRONDEL_UPSTREAM_CONTACT "Upstream-Contact: ${FRONDEL_AUTHOR_NAME} <${FRONDEL_CONTACT_EMAIL}>\n")
endif()
if(FRONDEL_HOME_PAGE)
  set(FRONDEL_UPSTREAM_SOURCE "Source: ${FRONDEL_HOME_PAGE}\n")
endif()

set(_pkg ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(packaging/deb/copyright.in ${_pkg}/copyright @ONLY)
configure_file(packaging/deb/changelog.in ${_pkg}/changelog.Debian @ONLY)
configure_file(packaging/deb/frondel.1.in ${_pkg}/frondel.1 @ONLY)
# Debian compresses documentation with gzip -9 and without a time stamp (-n), so that the
# same sources give the same package.
add_custom_command(OUTPUT ${_pkg}/changelog.Debian.gz ${_pkg}/frondel.1.gz
                   COMMAND gzip -9nkf ${_pkg}/changelog.Debian ${_pkg}/frondel.1
                   DEPENDS ${_pkg}/changelog.Debian ${_pkg}/frondel.1
                   VERBATIM)
add_custom_target(frondel_packaging_docs ALL DEPENDS ${_pkg}/changelog.Debian.gz ${_pkg}/frondel.1.gz)

install(FILES ${_pkg}/frondel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright file and the changelog belong to the package only, not to `cmake --install`.
install(FILES ${_pkg}/copyright ${_pkg}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/frondel
        COMPONENT deb EXCLUDE_FROM_ALL)
# The package's program is stripped (CPACK_STRIP_FILES) when it is staged, before this runs;
# the compiler's notes in .comment and .note are of no use there either, as Debian's own
# packages go without them.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/frondel\"
                COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME frondel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${FRONDEL_AUTHOR_NAME}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Every component that installs by default, then the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FRONDEL_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(FRONDEL_HOME_PAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FRONDEL_HOME_PAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sort a folder of pictures into sub-folders by name
Frondel sorts a folder full of image files, such as pictures saved from
newsgroups, camera dumps or downloads, into sub-folders named after the
files' name prefixes. Every file is listed with the group it will go to
before anything is moved, and nothing is ever overwritten.
.
Groups can also be named by the day each picture was taken (its EXIF
date). Space previews a picture, F2 renames a group, Ctrl+K keeps chosen
files where they are, Ctrl+Z undoes the last run (also after a restart)
and Ctrl+H lists the last ten runs.")
# The libraries the program links come from dpkg-shlibdeps; these are used at run time without
# being linked: the SVG icon engine (a Qt plug-in) draws every icon, and xdg-open opens files
# and folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, xdg-utils")
include(CPack)
