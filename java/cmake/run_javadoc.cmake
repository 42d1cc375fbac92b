# Writes the HTML documentation of the public Java API and fails on any complaint: every
# doclint group is on and a warning counts as an error, so an undocumented parameter or a
# broken link cannot slip into a release. With -DJAR=... and -DJAR_TOOL=... it also packs
# the pages into the -javadoc.jar that goes beside the library jar.
#
#   cmake -DJAVADOC=... -DSOURCES=a.java|b.java|... -DSOURCE_PATH=dir:dir -DOUTPUT_DIR=...
#         [-DJAR=... -DJAR_TOOL=...] -P run_javadoc.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_javadoc.cmake JAVADOC SOURCES SOURCE_PATH OUTPUT_DIR)
string(REPLACE "|" ";" sources "${SOURCES}")
file(REMOVE_RECURSE ${OUTPUT_DIR})
execute_process(
  COMMAND ${JAVADOC} -Xdoclint:all -Werror -Xmaxwarns 100000 -quiet
          -encoding UTF-8 --release 11
          -windowtitle "quiltbind Java API" -doctitle "quiltbind: MathSAT 5 for Java"
          -d ${OUTPUT_DIR} -sourcepath ${SOURCE_PATH} ${sources}
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
# -Werror already fails on a warning; the text is checked too so that a javadoc that
# ignores -Werror cannot pass with warnings.
if(output MATCHES "warning:")
  message(FATAL_ERROR "javadoc warned")
endif()
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "javadoc failed (exit ${exit_code})")
endif()
if(NOT EXISTS ${OUTPUT_DIR}/index.html)
  message(FATAL_ERROR "javadoc wrote no ${OUTPUT_DIR}/index.html")
endif()
if(DEFINED JAR)
  file(REMOVE ${JAR})
  execute_process(COMMAND ${JAR_TOOL} --create --file ${JAR} -C ${OUTPUT_DIR} .
    COMMAND_ERROR_IS_FATAL ANY)
endif()
message("API documentation in ${OUTPUT_DIR}/index.html")
