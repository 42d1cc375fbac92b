# Runs the JUnit console launcher under -Xcheck:jni and fails on a failed test, on a non-zero
# exit, or on any complaint of the JVM's JNI checking: a bridge that misuses JNI usually
# still passes its tests and only shows up in those warnings.
#
#   cmake -DJAVA=... -DCONSOLE=... -DCLASS_PATH=... -DSCAN=... -DEXPORT_LIST=... -DWORK_DIR=...
#         [-DSELECT=<fully qualified class>] [-DJDK25=<java home>] [-DJVM_ARGS=a|b]
#         -P run_junit.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_junit.cmake JAVA CONSOLE CLASS_PATH SCAN EXPORT_LIST WORK_DIR)
file(MAKE_DIRECTORY ${WORK_DIR})
if(DEFINED SELECT)
  set(selection --select-class=${SELECT})
else()
  set(selection --scan-class-path=${SCAN})
endif()
set(extra_jvm)
if(DEFINED JDK25)
  list(APPEND extra_jvm -Dquiltbind.test.jdk25=${JDK25})
endif()
if(DEFINED JVM_ARGS)
  string(REPLACE "|" ";" jvm_args "${JVM_ARGS}")
  list(APPEND extra_jvm ${jvm_args})
endif()
execute_process(
  COMMAND ${JAVA} -Xcheck:jni ${extra_jvm}
          -Dquiltbind.export.list=${EXPORT_LIST}
          -Dquiltbind.test.work=${WORK_DIR}
          -jar ${CONSOLE}
          --class-path=${CLASS_PATH}
          ${selection}
          --fail-if-no-tests
          --disable-banner
          --disable-ansi-colors
          --details=tree
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")

# Matched on the whole text: a list of lines would trip over the brackets of the tree view.
string(REGEX MATCHALL
  "(^|\n)(WARNING[^\n]*|[^\n]*FATAL ERROR in native method[^\n]*|[^\n]*JNI[^\n]*[Ww]arning[^\n]*|[^\n]*\\[warning\\]\\[jni[^\n]*)"
  jni_complaints "${output}")
if(jni_complaints)
  string(REPLACE ";" "" joined "${jni_complaints}")
  message(FATAL_ERROR "JNI checking complained:${joined}")
endif()
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "JUnit run failed (exit ${exit_code})")
endif()
