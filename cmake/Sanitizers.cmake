# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the build.
#
# Include this right after project() (or pass -DCMAKE_PROJECT_INCLUDE=<this file>): the
# flags are directory options, so they reach every target defined afterwards, in this
# directory and below. Undefined behaviour stops the program at the first report instead of
# printing and going on, so a test run cannot pass over it.
#
# A JVM is not built with the sanitizers; a sanitized libquiltbind.so loads into one only with
# the runtime preloaded: LD_PRELOAD=${QUILTBIND_SANITIZER_RUNTIME} (and ASAN_OPTIONS with
# detect_leaks=0, since the JVM's own allocations are not ours to judge).
include_guard(GLOBAL)

option(QUILTBIND_SANITIZE "Build everything with -fsanitize=address,undefined" OFF)

set(QUILTBIND_SANITIZER_RUNTIME "" CACHE INTERNAL "The sanitizer runtime a JVM needs preloaded")

if(QUILTBIND_SANITIZE)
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
  # The runtime is linked into every executable and shared library, so --no-undefined on the
  # libraries still holds.
  add_link_options(-fsanitize=address,undefined)

  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE quiltbind_asan_runtime
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(quiltbind_asan_runtime AND EXISTS "${quiltbind_asan_runtime}")
    get_filename_component(quiltbind_asan_runtime "${quiltbind_asan_runtime}" REALPATH)
    set(QUILTBIND_SANITIZER_RUNTIME "${quiltbind_asan_runtime}" CACHE INTERNAL
        "The sanitizer runtime a JVM needs preloaded")
  endif()
  message(STATUS "quiltbind: sanitizers on (${QUILTBIND_SANITIZER_FLAGS}); "
                 "runtime ${QUILTBIND_SANITIZER_RUNTIME}")
endif()
