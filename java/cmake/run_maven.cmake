# The jar as a Maven user meets it, offline: `mvn install:install-file -Dfile=<jar>` alone
# must install it under the coordinates of the pom it carries, and a one-class project
# depending on those coordinates must build and run against it.
#
#   cmake -DMVN=... -DJAVA=... -DJAR=... -DPROGRAM=... -DPROJECT_POM=... -DSETTINGS=...
#         -DMAVEN_PATH=group/path/artifact -DVERSION=... -DWORK_DIR=... -P run_maven.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake)
require_defined(run_maven.cmake MVN JAVA JAR PROGRAM PROJECT_POM SETTINGS MAVEN_PATH VERSION WORK_DIR)
if(NOT EXISTS "${MVN}")
  message(FATAL_ERROR "mvn not found: install maven and Debian's Maven plugins (./build.sh does)")
endif()
start_clean_run()
set(LOCAL_REPOSITORY ${WORK_DIR}/repository)
set(TMPDIR ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${TMPDIR})
configure_file(${SETTINGS} ${WORK_DIR}/settings.xml @ONLY)
# Offline mode reads no remote repository unless told that file: ones are local.
set(ENV{MAVEN_OPTS} "-Daether.offline.protocols=file")
set(mvn ${MVN} -o -B -q -Dstyle.color=never -s ${WORK_DIR}/settings.xml)

run_checked(${mvn} install:install-file -Dfile=${JAR})
get_filename_component(artifact ${MAVEN_PATH} NAME)
set(installed ${LOCAL_REPOSITORY}/${MAVEN_PATH}/${VERSION}/${artifact}-${VERSION})
foreach(file ${installed}.jar ${installed}.pom)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${installed}.pom pom)
if(NOT pom MATCHES "<artifactId>${artifact}</artifactId>")
  message(FATAL_ERROR "the installed pom is not the jar's own:\n${pom}")
endif()

set(project ${WORK_DIR}/project)
file(MAKE_DIRECTORY ${project}/src/main/java)
configure_file(${PROJECT_POM} ${project}/pom.xml @ONLY)
file(COPY ${PROGRAM} DESTINATION ${project}/src/main/java)
run_shown("the Maven project" COMMAND ${mvn} compile exec:exec WORKING_DIRECTORY ${project})
if(NOT run_out MATCHES "sat\nx = 7, y = 3\nmodel checked\n")
  message(FATAL_ERROR "the Maven project's program did not solve its formula")
endif()
