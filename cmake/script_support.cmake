# Helpers of the scripts run with `cmake -P` (java/cmake/, examples/cmake/).

# Fails naming the first of the given variables the caller did not define with -D.
function(require_defined script)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${script}: -D${var}=... missing")
    endif()
  endforeach()
endfunction()

# Runs COMMAND (in WORKING_DIRECTORY when given), shows what it printed, and fails with
# "<what> failed (exit N)" when it exits non-zero, unless EXIT_MEANS names that exit code
# (EXIT_MEANS <code> <text> [<code> <text> ...]: the failure says <text> instead). Its
# standard output and error are left in run_out and run_err of the caller, for the checks
# of what it printed.
function(run_shown what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "COMMAND;EXIT_MEANS")
  if(NOT arg_COMMAND)
    message(FATAL_ERROR "run_shown(${what}): no COMMAND")
  endif()
  set(where)
  if(DEFINED arg_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  endif()
  execute_process(COMMAND ${arg_COMMAND} ${where}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  while(arg_EXIT_MEANS)
    list(POP_FRONT arg_EXIT_MEANS known text)
    if(code STREQUAL known)
      message(FATAL_ERROR "${text}")
    endif()
  endwhile()
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (exit ${code})")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

# run_shown for a command whose line says what it is.
function(run_checked)
  string(REPLACE ";" " " shown "${ARGN}")
  run_shown("${shown}" COMMAND ${ARGN})
endfunction()

# A fresh WORK_DIR and an environment in which only the given flags choose the libraries.
macro(start_clean_run)
  unset(ENV{LD_LIBRARY_PATH})
  unset(ENV{JAVA_TOOL_OPTIONS})
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
endmacro()
