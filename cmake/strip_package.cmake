# Run by cpack before it packs the staged tree (CPACK_PRE_BUILD_SCRIPTS): strips the programs
# as Debian's dh_strip does, the symbols and the .comment and .note sections (compiler
# versions, which no one reads), so the package carries only what runs. The Python package's
# extension modules keep the symbols that the interpreter loads them by (--strip-unneeded).
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  file(READ ${program} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_GWT_STRIP} --remove-section=.comment --remove-section=.note
                            ${program} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "strip ${program} failed")
    endif()
  endif()
endforeach()
file(GLOB_RECURSE modules "${CPACK_TEMPORARY_DIRECTORY}/*.so")
list(FILTER modules INCLUDE REGEX "/dist-packages/")
foreach(module ${modules})
  execute_process(COMMAND ${CPACK_GWT_STRIP} --strip-unneeded --remove-section=.comment
                          --remove-section=.note ${module} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip ${module} failed")
  endif()
endforeach()
