# Packaging checks, each in a fresh directory under WORK_DIR, with LD_LIBRARY_PATH unset and
# neither java.library.path nor quiltbind.library.path given, so that only the jar's own
# way of finding its libraries can make the program run. Every program runs from a working
# directory that holds a decoy libmathsat.so (DECOY), which ends the JVM if it is loaded.
#   jar      the jar copied alone into an empty directory: the loader must unpack the
#            libraries it carries (into quiltbind.tmpdir, removed as soon as they are loaded);
#            the packed bridge's run path is $ORIGIN alone. Then the packed bridge alone on
#            java.library.path: its engine cannot be found there, and must not be found in
#            the working directory either
#   install  `cmake --install BUILD_DIR --prefix WORK_DIR/prefix`: the bridge in
#            lib/<multiarch>/jni, the engine in lib/<multiarch>/quiltbind found through the
#            bridge's run path, the versioned jar and its link in share/java, no headers; the
#            program run against prefix/share/java/quiltbind.jar loads prefix's bridge
#
#   cmake -DMODE=jar|install -DJAVA=... -DJAR=... -DPROGRAM=... -DWORK_DIR=... -DDECOY=...
#         -DREADELF=... [-DBUILD_DIR=... -DMULTIARCH=...] -P run_packaging.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_packaging.cmake MODE JAVA JAR PROGRAM WORK_DIR DECOY READELF)
start_clean_run()

# Runs PROGRAM (in source-file mode, so that the class path holds the jar and nothing else)
# and checks its answer; the loader's trace is left in the variable named by trace_var.
function(run_program jar run_dir trace_var)
  set(extra ${ARGN})
  file(COPY ${DECOY} DESTINATION ${run_dir})
  get_filename_component(source_name ${PROGRAM} NAME)
  file(MAKE_DIRECTORY ${WORK_DIR}/source)
  file(COPY ${PROGRAM} DESTINATION ${WORK_DIR}/source)
  run_shown("the program"
    COMMAND ${JAVA} -Xcheck:jni -Dquiltbind.trace=true -Dquiltbind.tmpdir=${WORK_DIR}/tmp
            ${extra} -cp ${jar} ${WORK_DIR}/source/${source_name}
    WORKING_DIRECTORY ${run_dir}
    EXIT_MEANS 97 "the libmathsat.so of the working directory was loaded")
  if(NOT run_out MATCHES "^sat\nx = 7, y = 3\nmodel checked\n$")
    message(FATAL_ERROR "the program did not solve its formula")
  endif()
  string(REGEX REPLACE "\\[quiltbind\\][^\n]*\n?" "" rest "${run_err}")
  if(NOT rest STREQUAL "")
    message(FATAL_ERROR "the JVM complained:\n${rest}")
  endif()
  set(${trace_var} "${run_err}" PARENT_SCOPE)
endfunction()

# The run path of a library as readelf shows it ("" when it has none).
function(run_path library var)
  execute_process(COMMAND ${READELF} -d ${library} OUTPUT_VARIABLE out COMMAND_ERROR_IS_FATAL ANY)
  set(path "")
  if(out MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*\\[([^\n]*)\\]")
    set(path "${CMAKE_MATCH_2}")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

function(expect_run_path library expected)
  run_path(${library} path)
  if(NOT path STREQUAL "${expected}")
    message(FATAL_ERROR "run path of ${library} is '${path}', not '${expected}'")
  endif()
endfunction()

if(MODE STREQUAL "jar")
  set(alone ${WORK_DIR}/alone)
  file(MAKE_DIRECTORY ${alone} ${WORK_DIR}/tmp ${WORK_DIR}/cwd)
  file(COPY ${JAR} DESTINATION ${alone})
  get_filename_component(jar_name ${JAR} NAME)
  file(GLOB beside ${alone}/*)
  if(NOT beside STREQUAL "${alone}/${jar_name}")
    message(FATAL_ERROR "the jar is not alone: ${beside}")
  endif()
  run_program(${alone}/${jar_name} ${WORK_DIR}/cwd trace)
  string(REGEX MATCH "loaded from ([^\n]*)" _ "${trace}")
  set(loaded "${CMAKE_MATCH_1}")
  if(NOT loaded MATCHES "^${WORK_DIR}/tmp/quiltbind-[0-9.]+-[0-9a-f]+-[^/]+/libquiltbind.so$")
    message(FATAL_ERROR "not loaded from the unpacked copy but from '${loaded}'")
  endif()
  file(GLOB left ${WORK_DIR}/tmp/*)
  if(left)
    message(FATAL_ERROR "the unpacked libraries outlived the JVM: ${left}")
  endif()

  set(packed ${WORK_DIR}/packed)
  file(MAKE_DIRECTORY ${packed})
  file(ARCHIVE_EXTRACT INPUT ${JAR} DESTINATION ${packed} PATTERNS native)
  expect_run_path(${packed}/native/linux-x86_64/libquiltbind.so "$ORIGIN")
  expect_run_path(${packed}/native/linux-x86_64/libmathsat.so "")

  # The packed bridge alone on java.library.path, the jar alone elsewhere: loading it there
  # must fail for want of its engine (the working directory's decoy is no candidate), and
  # the jar's own copies serve instead.
  set(bridge_only ${WORK_DIR}/bridge-only)
  file(MAKE_DIRECTORY ${bridge_only})
  file(COPY ${packed}/native/linux-x86_64/libquiltbind.so DESTINATION ${bridge_only})
  run_program(${alone}/${jar_name} ${WORK_DIR}/cwd trace -Djava.library.path=${bridge_only})
  if(NOT trace MATCHES "failed System.loadLibrary[^\n]*libmathsat.so: cannot open shared object file")
    message(FATAL_ERROR "the bridge alone on java.library.path did not fail for want of its engine")
  endif()
elseif(MODE STREQUAL "install")
  foreach(var BUILD_DIR MULTIARCH)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "run_packaging.cmake: -D${var}=... missing")
    endif()
  endforeach()
  set(prefix ${WORK_DIR}/prefix)
  run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  get_filename_component(jar_name ${JAR} NAME)
  set(bridge ${prefix}/lib/${MULTIARCH}/jni/libquiltbind.so)
  set(engine ${prefix}/lib/${MULTIARCH}/quiltbind/libmathsat.so)
  file(GLOB_RECURSE installed RELATIVE ${prefix} LIST_DIRECTORIES false ${prefix}/*)
  list(SORT installed)
  set(expected lib/${MULTIARCH}/jni/libquiltbind.so lib/${MULTIARCH}/quiltbind/libmathsat.so
      share/java/${jar_name} share/java/quiltbind.jar)
  if(NOT installed STREQUAL "${expected}")
    message(FATAL_ERROR "installed ${installed}\ninstead of ${expected}")
  endif()
  file(READ_SYMLINK ${prefix}/share/java/quiltbind.jar link)
  if(NOT link STREQUAL jar_name)
    message(FATAL_ERROR "share/java/quiltbind.jar points at '${link}', not ${jar_name}")
  endif()
  expect_run_path(${bridge} "$ORIGIN/../quiltbind")
  expect_run_path(${engine} "")
  execute_process(COMMAND ldd ${bridge}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  string(REGEX MATCH "libmathsat\\.so => ([^ \n]*)" _ "${out}")
  get_filename_component(found "${CMAKE_MATCH_1}" REALPATH)
  if(NOT code EQUAL 0 OR NOT found STREQUAL "${engine}")
    message(FATAL_ERROR "libquiltbind.so links libmathsat.so from '${found}', not ${engine}")
  endif()
  if(out MATCHES "not found")
    message(FATAL_ERROR "libquiltbind.so has unresolved libraries")
  endif()
  # Run from an unrelated directory: nothing may depend on the current one.
  file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere ${WORK_DIR}/tmp)
  run_program(${prefix}/share/java/quiltbind.jar ${WORK_DIR}/elsewhere trace)
  string(REGEX MATCH "loaded from ([^\n]*)" _ "${trace}")
  if(NOT CMAKE_MATCH_1 STREQUAL "${bridge}")
    message(FATAL_ERROR "not loaded from ${bridge} but from '${CMAKE_MATCH_1}'")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
