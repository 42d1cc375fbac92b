# Helpers of the scripts run with `cmake -P`.

# Fails naming the first of the given variables the caller did not define with -D.
function(require_defined script)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${script}: -D${var}=... missing")
    endif()
  endforeach()
endfunction()

# Runs a command, shows what it printed, and fails with the command line if it fails.
function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed (exit ${code}): ${shown}")
  endif()
endfunction()

# A fresh WORK_DIR and an environment in which only the given flags choose the libraries.
macro(start_clean_run)
  unset(ENV{LD_LIBRARY_PATH})
  unset(ENV{JAVA_TOOL_OPTIONS})
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
endmacro()
