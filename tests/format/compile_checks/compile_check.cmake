# One compile-time check, run by CTest:
#   cmake -DCXX=compiler -DROOT=source-root -DSOURCE=statements.cpp -DCHECK=NAME
#         -DEXPECT=regex -P compile_check.cmake
# The statement with its fault must fail to compile with a message matching EXPECT; the same
# statement without the fault must compile.
foreach(var CXX ROOT SOURCE CHECK EXPECT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compile_check: ${var} not given")
  endif()
endforeach()
set(compile ${CXX} -std=c++20 -fsyntax-only -I${ROOT} -D${CHECK} ${SOURCE})

execute_process(COMMAND ${compile} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CHECK}: the statement without its fault does not compile:\n${err}")
endif()

execute_process(COMMAND ${compile} -DFAULT RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "${CHECK}: the statement with its fault compiles")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "${CHECK}: the compile failed, but not with \"${EXPECT}\":\n${err}")
endif()
message(STATUS "${CHECK}: refused with \"${EXPECT}\"; compiles without the fault")
