# Install rules and the Debian package: tidegen, kaven, the plot tools, the manual pages and the
# docs under one prefix (cmake --install), and a .deb of the same tree (cpack). Included from the
# top-level CMakeLists.txt.

# Debian names the documentation directory after the package.
set(GWT_PACKAGE_NAME groundwater-tools)
set(CMAKE_INSTALL_DOCDIR share/doc/${GWT_PACKAGE_NAME}
    CACHE PATH "Documentation directory (DATAROOTDIR/doc/${GWT_PACKAGE_NAME})")
include(GNUInstallDirs)

install(TARGETS tidegen kaven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The plot tools are installed without their .py suffix, as commands, and run with the
# interpreter that has Debian's python3-matplotlib: the #!/usr/bin/env python3 of the sources
# would pick whichever python3 comes first on the user's PATH.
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

install(FILES ${PROJECT_SOURCE_DIR}/man/tidegen.1 ${PROJECT_SOURCE_DIR}/man/kaven.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The manuals with their pictures, and the examples to start from.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
if(EXISTS ${PROJECT_SOURCE_DIR}/examples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          USE_SOURCE_PERMISSIONS)
endif()

# The Debian package: cpack -G DEB in the build directory (or cpack --config CPackConfig.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GWT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvante Water Research")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "earth-tide generator and stream-aquifer interaction model for groundwater hydrology")
set(CPACK_PACKAGE_DESCRIPTION
    "Two console programs for groundwater hydrologists. tidegen computes a theoretical\n\
earth-tide series (gravity, tilt, strain, potential, dilatation) at a station from\n\
the positions of the Sun and the Moon. kaven simulates the head, the seepage and the\n\
bank storage of a confined or leaky aquifer bounded by a fully penetrating stream\n\
under a history of stream stage and recharge. The package also holds plot tools for\n\
the programs' output files, manual pages, the manuals and worked examples.")
set(GWT_PACKAGE_MAINTAINER "Groundwater tools maintainers <maintainers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${GWT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The library dependencies of the two programs are found by dpkg-shlibdeps where it exists; the
# plot tools need Python 3 and, to draw, matplotlib.
find_program(GWT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GWT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, python3")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib")
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/;__pycache__")
include(CPack)
