# Puts libquiltbind.so and libmathsat.so into quiltbind.jar under native/linux-x86_64/, but
# only when the jar was rebuilt or a library changed since the last packing: rewriting the
# jar on every build would make everything compiled against it recompile every time.
#
#   cmake -DJAR=... -DBRIDGE=... -DENGINE=... -DSTAGE=... -DJAR_TOOL=... -P pack_natives.cmake
foreach(var JAR BRIDGE ENGINE STAGE JAR_TOOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack_natives.cmake: -D${var}=... missing")
  endif()
endforeach()
set(dir ${STAGE}/native/linux-x86_64)
file(MAKE_DIRECTORY ${dir})
# copy_if_different keeps the time stamp of an unchanged copy.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BRIDGE} ${dir}/libquiltbind.so
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ENGINE} ${dir}/libmathsat.so
  COMMAND_ERROR_IS_FATAL ANY)
set(stamp ${STAGE}/packed.stamp)
if(NOT EXISTS ${stamp} OR ${JAR} IS_NEWER_THAN ${stamp}
   OR ${dir}/libquiltbind.so IS_NEWER_THAN ${stamp} OR ${dir}/libmathsat.so IS_NEWER_THAN ${stamp})
  message(STATUS "Packing the native libraries into ${JAR}")
  execute_process(COMMAND ${JAR_TOOL} uf ${JAR} -C ${STAGE} native COMMAND_ERROR_IS_FATAL ANY)
  file(TOUCH ${stamp})
endif()
