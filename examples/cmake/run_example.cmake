# Runs one of the short example programs, which check their own results: the run passes
# when the program exits 0, ends with its "all results as expected" line and the JVM's JNI
# checking said nothing.
#
#   cmake "-DJAVA=java;-Xcheck:jni" -DCLASS_PATH=... -DMAIN=<class> -P run_example.cmake
foreach(var JAVA CLASS_PATH MAIN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_example.cmake: -D${var}=... missing")
  endif()
endforeach()
execute_process(COMMAND ${JAVA} -cp ${CLASS_PATH} ${MAIN}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(err MATCHES "WARNING|FATAL ERROR|[Ww]arning")
  message(FATAL_ERROR "JNI checking complained")
endif()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${MAIN} failed (exit ${code})")
endif()
if(NOT out MATCHES "all results as expected\n$")
  message(FATAL_ERROR "${MAIN} exited 0 without confirming its results")
endif()
