# The jar as a module: a program in a named module of its own, compiled and run on the
# module path with --enable-native-access=<the library's module> on every JAVA given (no
# warning line may appear; JDK 22 and later print one without the flag), and a jlink image
# of both modules that runs it too.
#
#   cmake -DJAVAC=... -DJAR_TOOL=... -DJLINK=... -DJAVAS=java|java -DJAR=... -DMODULE=...
#         -DPROGRAM=... -DWORK_DIR=... -P run_module.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_module.cmake JAVAC JAR_TOOL JLINK JAVAS JAR MODULE PROGRAM WORK_DIR)
start_clean_run()
set(src ${WORK_DIR}/src)
set(classes ${WORK_DIR}/classes)
set(tmp ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${src}/example/solver ${classes} ${tmp})
file(READ ${PROGRAM} program)
file(WRITE ${src}/example/solver/PackagedSolve.java "package example.solver;\n\n${program}")
file(WRITE ${src}/module-info.java
  "module example.solver {\n  requires ${MODULE};\n}\n")

run_checked(${JAVAC} --release 11 --module-path ${JAR} -d ${classes}
    ${src}/module-info.java ${src}/example/solver/PackagedSolve.java)
set(program_jar ${WORK_DIR}/example-solver.jar)
run_checked(${JAR_TOOL} --create --file ${program_jar} --main-class example.solver.PackagedSolve
    -C ${classes} .)

# Runs the program and insists on its answer and on silence on stderr.
function(expect_solved)
  string(REPLACE ";" " " shown "${ARGN}")
  message("${shown}")
  run_shown("the module program" COMMAND ${ARGN})
  if(NOT run_out STREQUAL "sat\nx = 7, y = 3\nmodel checked\n")
    message(FATAL_ERROR "the module program did not solve its formula")
  endif()
  if(NOT run_err STREQUAL "")
    message(FATAL_ERROR "the JVM printed on stderr:\n${run_err}")
  endif()
endfunction()

string(REPLACE "|" ";" javas "${JAVAS}")
foreach(java ${javas})
  expect_solved(${java} --enable-native-access=${MODULE} -Dquiltbind.tmpdir=${tmp}
    --module-path ${JAR}:${program_jar} --module example.solver)
endforeach()

set(image ${WORK_DIR}/image)
run_checked(${JLINK} --module-path ${JAR}:${program_jar} --add-modules example.solver
    --output ${image} --strip-debug --no-header-files --no-man-pages)
expect_solved(${image}/bin/java --enable-native-access=${MODULE} -Dquiltbind.tmpdir=${tmp}
  --module example.solver)
file(GLOB left ${tmp}/*)
if(left)
  message(FATAL_ERROR "extracted libraries left behind: ${left}")
endif()
