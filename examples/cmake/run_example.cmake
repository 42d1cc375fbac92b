# Runs one of the short example programs, which check their own results: the run passes
# when the program exits 0, ends with its "all results as expected" line and the JVM's JNI
# checking said nothing.
#
#   cmake "-DJAVA=java;-Xcheck:jni" -DCLASS_PATH=... -DMAIN=<class> -P run_example.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_example.cmake JAVA CLASS_PATH MAIN)
run_shown(${MAIN} COMMAND ${JAVA} -cp ${CLASS_PATH} ${MAIN})
if(run_err MATCHES "WARNING|FATAL ERROR|[Ww]arning")
  message(FATAL_ERROR "JNI checking complained")
endif()
if(NOT run_out MATCHES "all results as expected\n$")
  message(FATAL_ERROR "${MAIN} exited 0 without confirming its results")
endif()
