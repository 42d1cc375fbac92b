# Writes the HTML documentation of the public Java API and fails on any complaint: every
# doclint group is on and a warning counts as an error, so an undocumented parameter or a
# broken link cannot slip into a release.
#
#   cmake -DJAVADOC=... -DSOURCE_DIR=... -DPACKAGE=... -DOUTPUT_DIR=... -P run_javadoc.cmake
foreach(var JAVADOC SOURCE_DIR PACKAGE OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_javadoc.cmake: -D${var}=... missing")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUTPUT_DIR})
execute_process(
  COMMAND ${JAVADOC} -Xdoclint:all -Werror -Xmaxwarns 100000 -quiet
          -encoding UTF-8 --release 17
          -windowtitle "quiltbind Java API" -doctitle "quiltbind: MathSAT 5 for Java"
          -d ${OUTPUT_DIR} -sourcepath ${SOURCE_DIR} ${PACKAGE}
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
message("API documentation in ${OUTPUT_DIR}/index.html")
