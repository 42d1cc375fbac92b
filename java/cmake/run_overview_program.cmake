# The complete program shown in the package overview (package-info.java) must compile and
# print what the overview says it prints: documentation that no longer builds is a bug too.
#
#   cmake -DJAVA=... -DJAR=... -DPACKAGE_INFO=... -DWORK_DIR=... -P run_overview_program.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_overview_program.cmake JAVA JAR PACKAGE_INFO WORK_DIR)
file(READ ${PACKAGE_INFO} text)
if(NOT text MATCHES "<pre>{@code\n(.*)\n \\* }</pre>")
  message(FATAL_ERROR "no <pre>{@code ...}</pre> program in ${PACKAGE_INFO}")
endif()
set(program "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) \\* ?" "\\1" program "${program}")
if(NOT program MATCHES "public final class ([A-Za-z_][A-Za-z0-9_]*)")
  message(FATAL_ERROR "the overview program declares no public class:\n${program}")
endif()
set(source ${WORK_DIR}/${CMAKE_MATCH_1}.java)
# What the overview promises: "It prints {@code ...} and {@code ...}."
if(NOT text MATCHES "It prints {@code ([^}]*)} and {@code ([^}]*)}")
  message(FATAL_ERROR "the overview does not say what the program prints")
endif()
set(expected "${CMAKE_MATCH_1}\n${CMAKE_MATCH_2}\n")
file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${source} "${program}\n")
unset(ENV{LD_LIBRARY_PATH})
run_shown("the overview program in ${source}" COMMAND ${JAVA} -Xcheck:jni -cp ${JAR} ${source}
  WORKING_DIRECTORY ${WORK_DIR})
if(NOT run_out STREQUAL expected)
  message(FATAL_ERROR "the overview program printed\n${run_out}instead of\n${expected}")
endif()
if(NOT run_err STREQUAL "")
  message(FATAL_ERROR "the JVM complained")
endif()
