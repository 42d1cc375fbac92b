# Packaging checks, each in a fresh directory under WORK_DIR, with LD_LIBRARY_PATH unset and
# neither java.library.path nor quiltbind.library.path given, so that only the jar's own
# way of finding its libraries can make the program run:
#   jar      quiltbind.jar copied alone into an empty directory: the loader must unpack the
#            libraries it carries (into quiltbind.tmpdir, gone again when the JVM exits)
#   install  `cmake --install BUILD_DIR --prefix WORK_DIR/prefix`: the headers are in place,
#            libquiltbind.so links the libmathsat.so beside it, and the program run against
#            prefix/share/java/quiltbind.jar loads the libraries of prefix/lib
#
#   cmake -DMODE=jar|install -DJAVA=... -DJAR=... -DPROGRAM=... -DWORK_DIR=...
#         [-DBUILD_DIR=...] -P run_packaging.cmake
foreach(var MODE JAVA JAR PROGRAM WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_packaging.cmake: -D${var}=... missing")
  endif()
endforeach()
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{JAVA_TOOL_OPTIONS})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs PROGRAM (in source-file mode, so that the class path holds the jar and nothing else)
# and checks its answer; the loader's trace is left in the variable named by trace_var.
function(run_program jar run_dir trace_var)
  get_filename_component(source_name ${PROGRAM} NAME)
  file(MAKE_DIRECTORY ${WORK_DIR}/source)
  file(COPY ${PROGRAM} DESTINATION ${WORK_DIR}/source)
  execute_process(
    COMMAND ${JAVA} -Xcheck:jni -Dquiltbind.trace=true -Dquiltbind.tmpdir=${WORK_DIR}/tmp
            -cp ${jar} ${WORK_DIR}/source/${source_name}
    WORKING_DIRECTORY ${run_dir}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the program failed (exit ${code})")
  endif()
  if(NOT out MATCHES "^sat\nx = 7, y = 3\nmodel checked\n$")
    message(FATAL_ERROR "the program did not solve its formula")
  endif()
  string(REGEX REPLACE "\\[quiltbind\\][^\n]*\n?" "" rest "${err}")
  if(NOT rest STREQUAL "")
    message(FATAL_ERROR "the JVM complained:\n${rest}")
  endif()
  set(${trace_var} "${err}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "jar")
  set(alone ${WORK_DIR}/alone)
  file(MAKE_DIRECTORY ${alone} ${WORK_DIR}/tmp)
  file(COPY ${JAR} DESTINATION ${alone})
  get_filename_component(jar_name ${JAR} NAME)
  file(GLOB beside ${alone}/*)
  if(NOT beside STREQUAL "${alone}/${jar_name}")
    message(FATAL_ERROR "the jar is not alone: ${beside}")
  endif()
  run_program(${alone}/${jar_name} ${alone} trace)
  string(REGEX MATCH "loaded from ([^\n]*)" _ "${trace}")
  set(loaded "${CMAKE_MATCH_1}")
  if(NOT loaded MATCHES "^${WORK_DIR}/tmp/quiltbind-[^/]+/libquiltbind.so$")
    message(FATAL_ERROR "not loaded from the unpacked copy but from '${loaded}'")
  endif()
  file(GLOB left ${WORK_DIR}/tmp/*)
  if(left)
    message(FATAL_ERROR "the unpacked libraries outlived the JVM: ${left}")
  endif()
elseif(MODE STREQUAL "install")
  if(NOT DEFINED BUILD_DIR)
    message(FATAL_ERROR "run_packaging.cmake: -DBUILD_DIR=... missing")
  endif()
  set(prefix ${WORK_DIR}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (exit ${code}):\n${out}${err}")
  endif()
  foreach(file include/mathsat.h include/quiltbind/bridge.h lib/libquiltbind.so
               lib/libmathsat.so share/java/quiltbind.jar)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "not installed: ${prefix}/${file}")
    endif()
  endforeach()
  execute_process(COMMAND ldd ${prefix}/lib/libquiltbind.so
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  string(REGEX MATCH "libmathsat\\.so => ([^ \n]*)" _ "${out}")
  set(engine "${CMAKE_MATCH_1}")
  if(NOT code EQUAL 0 OR NOT engine STREQUAL "${prefix}/lib/libmathsat.so")
    message(FATAL_ERROR "libquiltbind.so links libmathsat.so from '${engine}', not ${prefix}/lib")
  endif()
  if(out MATCHES "not found")
    message(FATAL_ERROR "libquiltbind.so has unresolved libraries")
  endif()
  # Run from an unrelated directory: nothing may depend on the current one.
  file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere ${WORK_DIR}/tmp)
  run_program(${prefix}/share/java/quiltbind.jar ${WORK_DIR}/elsewhere trace)
  string(REGEX MATCH "loaded from ([^\n]*)" _ "${trace}")
  if(NOT CMAKE_MATCH_1 STREQUAL "${prefix}/lib/libquiltbind.so")
    message(FATAL_ERROR "not loaded from ${prefix}/lib but from '${CMAKE_MATCH_1}'")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
