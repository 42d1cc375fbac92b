# Builds the library jar and its sources jar from scratch:
#   - the classes, compiled for Java 11 with parameter names kept for IDEs;
#   - the native libraries stripped into native/linux-x86_64/, their debug information kept
#     beside the build's libraries in DEBUG_DIR (found by gdb through .gnu_debuglink);
#   - META-INF/maven/<group>/<artifact>/pom.xml and pom.properties, so that
#     `mvn install:install-file -Dfile=<jar>` knows the coordinates by itself.
#
#   cmake -DJAVAC=... -DJAR_TOOL=... -DOBJCOPY=... -DSOURCES=a.java|b.java|... -DSOURCE_ROOTS=dir|dir
#         -DWORK_DIR=... -DMANIFEST=... -DPOM=... -DPOM_PROPERTIES=... -DMAVEN_PATH=group/artifact
#         -DVERSION=... -DBRIDGE=... -DBRIDGE_RPATH=... -DENGINE=... -DDEBUG_DIR=... -DJAR=... -DSOURCES_JAR=...
#         -DLINK=... -P build_jar.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(build_jar.cmake JAVAC JAR_TOOL OBJCOPY SOURCES SOURCE_ROOTS WORK_DIR MANIFEST POM POM_PROPERTIES MAVEN_PATH VERSION BRIDGE BRIDGE_RPATH ENGINE DEBUG_DIR JAR SOURCES_JAR LINK)
string(REPLACE "|" ";" sources "${SOURCES}")
string(REPLACE "|" ";" source_roots "${SOURCE_ROOTS}")

set(classes ${WORK_DIR}/classes)
set(natives ${WORK_DIR}/natives)
file(REMOVE_RECURSE ${classes} ${natives})
file(MAKE_DIRECTORY ${classes} ${natives}/native/linux-x86_64 ${DEBUG_DIR})

run_checked(${JAVAC} --release 11 -parameters -encoding UTF-8 -Xlint:all -Werror -d ${classes} ${sources})

foreach(library ${BRIDGE} ${ENGINE})
  get_filename_component(name ${library} NAME)
  set(debug ${DEBUG_DIR}/${name}.debug)
  run_checked(${OBJCOPY} --only-keep-debug ${library} ${debug})
  set(packed ${natives}/native/linux-x86_64/${name})
  run_checked(${OBJCOPY} --strip-unneeded --add-gnu-debuglink=${debug} ${library} ${packed})
endforeach()
# The unpacked bridge finds the engine in its own directory and nowhere else.
file(RPATH_CHANGE FILE ${natives}/native/linux-x86_64/libquiltbind.so
  OLD_RPATH "${BRIDGE_RPATH}" NEW_RPATH "$ORIGIN")

set(maven ${classes}/META-INF/maven/${MAVEN_PATH})
file(MAKE_DIRECTORY ${maven})
configure_file(${POM} ${maven}/pom.xml COPYONLY)
configure_file(${POM_PROPERTIES} ${maven}/pom.properties COPYONLY)

file(REMOVE ${JAR} ${SOURCES_JAR})
run_checked(${JAR_TOOL} --create --file ${JAR} --manifest ${MANIFEST} --module-version ${VERSION}
    -C ${classes} . -C ${natives} native)
set(source_dirs)
foreach(root ${source_roots})
  list(APPEND source_dirs -C ${root} .)
endforeach()
run_checked(${JAR_TOOL} --create --file ${SOURCES_JAR} --manifest ${MANIFEST} ${source_dirs})

# The unversioned name the build tree's own scripts use.
get_filename_component(jar_name ${JAR} NAME)
file(REMOVE ${LINK})
file(CREATE_LINK ${jar_name} ${LINK} SYMBOLIC)
