# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the build.
#
# Include this right after project() (or pass -DCMAKE_PROJECT_INCLUDE=<this file>): the
# flags are directory options, so they reach every target defined afterwards, in this
# directory and below. Undefined behaviour stops the program at the first report instead of
# printing and going on, so a test run cannot pass over it.
#
# A JVM is not built with the sanitizers; a sanitized libquiltbind.so loads into one only with
# LD_PRELOAD="${QUILTBIND_SANITIZER_PRELOAD}": the ASan runtime must come first, and the C++
# runtime with it, or ASan finds no __cxa_throw to intercept once the engine throws (the java
# launcher itself does not link libstdc++). Use ASAN_OPTIONS=detect_leaks=0:handle_segv=0
# there: the JVM's own allocations are not ours to judge, and it handles SIGSEGV itself.
# Resident-memory figures mean nothing under ASan (its quarantine holds freed memory).
include_guard(GLOBAL)

option(QUILTBIND_SANITIZE "Build everything with -fsanitize=address,undefined" OFF)
# The fuzz targets (QUILTBIND_FUZZ, defined by the project) need the same sanitizers, and
# libFuzzer's coverage in every target.

set(QUILTBIND_SANITIZER_PRELOAD "" CACHE INTERNAL "What a JVM needs in LD_PRELOAD")

if(QUILTBIND_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUILTBIND_FUZZ needs Clang (libFuzzer): configure with "
                      "-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14")
endif()

if(QUILTBIND_SANITIZE OR QUILTBIND_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "QUILTBIND_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(QUILTBIND_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_compile_options(${QUILTBIND_SANITIZER_FLAGS})
  # GCC's flow analysis sees through the instrumentation badly and reports uninitialised
  # reads inside libstdc++ (std::regex, std::function) that are not there; with -Werror that
  # would stop the build. The sanitizers themselves catch real uninitialised use better.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  if(QUILTBIND_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  # The runtime is linked into every executable and shared library, so --no-undefined on the
  # libraries still holds. (Clang links it into executables only, unless told to share it;
  # the shared runtime is then found through the run path, and must be preloaded: Clang's
  # driver lets libFuzzer's libstdc++ come first among what a program needs.)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE quiltbind_asan_runtime
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(quiltbind_asan_runtime_dir "${quiltbind_asan_runtime}" DIRECTORY)
    add_link_options(-shared-libasan "LINKER:-rpath,${quiltbind_asan_runtime_dir}")
  endif()

  set(quiltbind_preload "")
  foreach(runtime IN ITEMS libasan.so libstdc++.so.6)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
      OUTPUT_VARIABLE found
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
      get_filename_component(found "${found}" REALPATH)
      string(APPEND quiltbind_preload " ${found}")
    endif()
  endforeach()
  string(STRIP "${quiltbind_preload}" quiltbind_preload)
  set(QUILTBIND_SANITIZER_PRELOAD "${quiltbind_preload}" CACHE INTERNAL "What a JVM needs in LD_PRELOAD")
  message(STATUS "quiltbind: sanitizers on (${QUILTBIND_SANITIZER_FLAGS}); "
                 "a JVM needs LD_PRELOAD=\"${QUILTBIND_SANITIZER_PRELOAD}\"")
endif()
