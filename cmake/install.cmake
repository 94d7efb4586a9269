# Install rules and the Debian package: tidegen, kaven, the plot tools, the manual pages, the
# licence and the user's docs under one prefix (cmake --install), and a .deb of the same tree
# (cpack). Included from the top-level CMakeLists.txt.

# Debian names the documentation directory after the package.
set(GWT_PACKAGE_NAME groundwater-tools)
set(CMAKE_INSTALL_DOCDIR share/doc/${GWT_PACKAGE_NAME}
    CACHE PATH "Documentation directory (DATAROOTDIR/doc/${GWT_PACKAGE_NAME})")
include(GNUInstallDirs)

# kaven-fit beside kaven: `kaven fit` runs it from kaven's own directory.
install(TARGETS tidegen kaven kaven-fit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The plot tools are installed without their .py suffix, as commands. Their first line names
# the interpreter that has Debian's python3-matplotlib, /usr/bin/python3, in the sources too: a
# #!/usr/bin/env python3 would pick whichever python3 comes first on the user's PATH.
set(GWT_INSTALL_PYTHON /usr/bin/python3
    CACHE FILEPATH "Interpreter named in the first line of the installed plot tools")
foreach(tool plot_kaven plot_tide)
  set(source ${PROJECT_SOURCE_DIR}/tools/${tool}.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "^#![^\n]*\n" "#!${GWT_INSTALL_PYTHON}\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/installed-tools/${tool} "${text}")
  install(PROGRAMS ${CMAKE_BINARY_DIR}/installed-tools/${tool}
          DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The gauge example's deck maker, a command of its own: kaven-gauge-to-deck.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/kaven/gauge_to_deck.py
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kaven-gauge-to-deck)

# The manual pages and the installed tree's README name the directories they are installed in.
# They are filled in when they are installed, from the prefix of that installation (cmake
# --install --prefix, or /usr for the package), and the pages are compressed as Debian wants
# them (gzip -9n: no name or time stamp, so the same page gives the same bytes). The build tree
# gets copies filled in for the configured prefix, build/man/*.1, to read with man -l.
find_program(GWT_GZIP gzip REQUIRED)
set(GWT_MAN_PAGES tidegen kaven plot_kaven plot_tide kaven-gauge-to-deck)
foreach(page ${GWT_MAN_PAGES})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                         ${PROJECT_SOURCE_DIR}/man/${page}.1)
endforeach()
include(${PROJECT_SOURCE_DIR}/cmake/installed_pages.cmake)
gwt_fill_pages(${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/man ${CMAKE_INSTALL_PREFIX}
               ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}
               ${PROJECT_VERSION} ${GWT_INSTALL_PYTHON} "${GWT_MAN_PAGES}")
install(CODE "
  set(GWT_PYTHON_SYSTEM_DIR \"${GWT_PYTHON_SYSTEM_DIR}\")
  set(GWT_PYTHON_LOCAL_DIR \"${GWT_PYTHON_LOCAL_DIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/installed_pages.cmake\")
  gwt_install_pages(\"${PROJECT_SOURCE_DIR}\" \"${CMAKE_BINARY_DIR}/installed-pages\"
                    \"\${CMAKE_INSTALL_PREFIX}\" \"${CMAKE_INSTALL_DOCDIR}\"
                    \"${CMAKE_INSTALL_BINDIR}\" \"${CMAKE_INSTALL_MANDIR}\"
                    \"${PROJECT_VERSION}\" \"${GWT_INSTALL_PYTHON}\" \"${GWT_MAN_PAGES}\"
                    \"${GWT_GZIP}\")")
# kaven-fit's page is kaven's (its section FIT), as a link.
install(CODE "
  file(CREATE_LINK kaven.1.gz
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/kaven-fit.1.gz\"
       SYMBOLIC)")

# The package changelog's newest entry is the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(NOT changelog_head MATCHES "^${GWT_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry is not version ${PROJECT_VERSION}: "
                      "add an entry for it")
endif()

# lintian's overrides: each says why its tag does not apply.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${GWT_PACKAGE_NAME})

# The licence, as Debian's machine-readable copyright file; the manuals with their pictures;
# the examples to start from.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

# The Debian package: scripts/build-package configures a build for the prefix /usr with the
# hardening flags, runs the end-to-end cases on it, then cpack -G DEB and lintian.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GWT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the groundwater-tools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "earth tides and stream-aquifer interaction for hydrologists")
set(CPACK_PACKAGE_DESCRIPTION
    "Two console programs for groundwater hydrologists. tidegen computes a\n\
theoretical earth-tide series (gravity, tilt, strain, potential,\n\
dilatation) at a station from the positions of the Sun and the Moon.\n\
kaven simulates the head, the seepage and the bank storage of a confined\n\
or leaky aquifer bounded by a fully penetrating stream under a history of\n\
stream stage and recharge. The package also holds plot tools for the\n\
programs' output files, a Python package of both computations\n\
(groundwater_tools, numpy arrays in and out), manual pages, the manuals\n\
and worked examples.")
set(GWT_PACKAGE_MAINTAINER
    "groundwater-tools maintainers <maintainers@groundwater-tools.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${GWT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GWT_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The package is installed under /usr; the install is staged with DESTDIR, so the pages are
# filled in with /usr and not with the staging directory.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_GWT_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_package.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The library dependencies of the two programs and the Python package's modules are found by
# dpkg-shlibdeps where it exists; the plot tools need Python 3 and, to draw, matplotlib;
# tidegen's zones by name the time-zone database; the Python package is built for Debian's
# Python 3.11 and needs numpy (pandas and dask.distributed only for what uses them).
find_program(GWT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GWT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, tzdata")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libdate-tz3, python3, tzdata")
endif()
if(GWT_PYTHON_PACKAGE_BUILT)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3 (>= ${GWT_PYTHON_VERSION}~), "
         "python3 (<< ${GWT_PYTHON_NEXT_VERSION}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-distributed")
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/;__pycache__")
include(CPack)
