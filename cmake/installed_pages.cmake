# The pages that name the directories of an installation: the manual pages (man/*.1) and the
# installed tree's README (packaging/README.installed.md), filled in for one prefix. Included
# by cmake/install.cmake at configure time (copies in the build tree) and by the install script
# (the installed copies, compressed, with the package changelog).

# Fills man/PAGE.1 for every PAGE in PAGES, and the README, into OUT for the installation
# under PREFIX. In the pages a hyphen is written \- (a path names a hyphen, not a minus).
function(gwt_fill_pages source out prefix docdir bindir mandir version python pages)
  set(GWT_PREFIX ${prefix})
  set(GWT_DOCDIR ${prefix}/${docdir})
  set(GWT_BINDIR ${prefix}/${bindir})
  set(GWT_MANDIR ${prefix}/${mandir})
  set(GWT_INSTALL_PYTHON ${python})
  # The Python package's directory, as /usr/bin/python3 names it for the prefix
  # (python/CMakeLists.txt sets the two forms).
  if(NOT GWT_PYTHON_SYSTEM_DIR)
    set(GWT_PYTHON_DIR "(none: the build had no Python package)")
  elseif(prefix STREQUAL "/usr")
    set(GWT_PYTHON_DIR ${prefix}/${GWT_PYTHON_SYSTEM_DIR})
  else()
    set(GWT_PYTHON_DIR ${prefix}/${GWT_PYTHON_LOCAL_DIR})
  endif()
  set(PROJECT_VERSION ${version})
  string(REPLACE "-" "\\-" GWT_MAN_DOCDIR "${GWT_DOCDIR}")
  foreach(page ${pages})
    configure_file(${source}/man/${page}.1 ${out}/${page}.1 @ONLY)
  endforeach()
  configure_file(${source}/packaging/README.installed.md ${out}/README.md @ONLY)
endfunction()

# Installs the filled pages under PREFIX (DESTDIR, if set, in front): the manual pages gzip
# -9n compressed into MANDIR/man1, the README and the changelog (changelog.gz, the name of a
# native Debian package's changelog) into DOCDIR.
function(gwt_install_pages source out prefix docdir bindir mandir version python pages gzip)
  gwt_fill_pages(${source} ${out} ${prefix} ${docdir} ${bindir} ${mandir} ${version} ${python}
                 "${pages}")
  configure_file(${source}/packaging/changelog ${out}/changelog COPYONLY)
  set(compressed)
  foreach(file ${pages})
    list(APPEND compressed ${out}/${file}.1)
  endforeach()
  list(APPEND compressed ${out}/changelog)
  foreach(file ${compressed})
    execute_process(COMMAND ${gzip} -9nf ${file} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip ${file} failed")
    endif()
  endforeach()
  set(man_pages)
  foreach(page ${pages})
    list(APPEND man_pages ${out}/${page}.1.gz)
  endforeach()
  file(INSTALL ${man_pages} DESTINATION ${prefix}/${mandir}/man1
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL ${out}/README.md ${out}/changelog.gz DESTINATION ${prefix}/${docdir}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()
