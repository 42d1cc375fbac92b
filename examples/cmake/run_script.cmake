# Runs the front end on one example script and compares its output with SCRIPT's .expected
# file, line for line.
#   cmake "-DFRONT_END=java;-jar;quiltbind-examples.jar" -DSCRIPT=x.smt2 -P run_script.cmake
string(REGEX REPLACE "\\.smt2$" ".expected" expected_file "${SCRIPT}")
file(READ ${expected_file} expected)
execute_process(COMMAND ${FRONT_END} ${SCRIPT}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(err MATCHES "WARNING|FATAL ERROR")
  message(FATAL_ERROR "JNI checking complained:\n${err}")
endif()
message("${out}${err}")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the output differs from ${expected_file}:\n${expected}")
endif()
# A script with an error in it answers exit status 1, any other 0.
if(expected MATCHES "\\(error ")
  set(expected_code 1)
else()
  set(expected_code 0)
endif()
if(NOT code EQUAL expected_code)
  message(FATAL_ERROR "exit status ${code}, not ${expected_code}")
endif()
