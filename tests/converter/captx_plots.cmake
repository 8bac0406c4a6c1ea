# CAPTX run whole, as a user runs it, on the example capture and the test captures: each plot
# file must be byte for byte the one in plots/, which the Linux build wrote. A Windows build's
# CAPTX.exe runs under RUNNER (wine; its words joined with "|").
#   cmake -DCAPTX=program -DRUNNER=... -DSOURCE=source-folder -DWORK=scratch-folder -P captx_plots.cmake
if(RUNNER STREQUAL "none")
  message("needs wine to run CAPTX.exe, and wine is not installed: skipped")
  return()
endif()
string(REPLACE "|" ";" runner "${RUNNER}")
set(cases
  "${SOURCE}/examples/ETR97.DMP|ETR97|${SOURCE}/tests/converter/ETR97.STK"
  "${SOURCE}/fuzz/corpus/capture/edge-cases|EDGE|${SOURCE}/tests/converter/plots/EDGE.STK"
  "${SOURCE}/fuzz/corpus/capture/not-traded-first|NOTTRADE|${SOURCE}/tests/converter/plots/NOTTRADE.STK"
  "${SOURCE}/fuzz/corpus/capture/past-the-buffer|PASTBUF|${SOURCE}/tests/converter/plots/PASTBUF.STK")
set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 capture)
  list(GET case 1 target)
  list(GET case 2 expected)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY_FILE ${capture} ${WORK}/${target}.DMP)
  execute_process(COMMAND ${runner} ${CAPTX} ${target}.DMP ${target}
                  WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${target}.STK ${expected}
                  RESULT_VARIABLE differs)
  if(NOT status EQUAL 0 OR differs)
    message("${target}: exit status ${status}, plot file ${expected} "
            "${differs}(0: the same)\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  else()
    message("${target}: the same plot file")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures} plot files differ")
endif()
