# For a build whose top-level CMakeLists.txt does not add stress/ (yet):
#   cmake -S . -B build -DCMAKE_PROJECT_INCLUDE=$PWD/stress/attach.cmake
# adds it once the top-level directory is read, unless the top level already did.
set(_QUILTBIND_STRESS_DIR ${CMAKE_CURRENT_LIST_DIR})
function(_quiltbind_attach_stress)
  if(NOT TARGET quiltbind_stress_jar AND TARGET quiltbind_jar)
    # Subdirectories cannot be added this late; the file is written to be included as well.
    include(${_QUILTBIND_STRESS_DIR}/CMakeLists.txt)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _quiltbind_attach_stress)
