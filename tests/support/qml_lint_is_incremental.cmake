# cmake -DNINJA=<ninja> -DBUILD_DIR=<build dir> -P qml_lint_is_incremental.cmake
# Fails when a dry run of the QML lint would still lint a module (see tests/CMakeLists.txt).
# A build folder that never ran the lint (one that builds only some targets) has nothing to say.
set(ran)
if(EXISTS ${BUILD_DIR}/.ninja_log)
  file(STRINGS ${BUILD_DIR}/.ninja_log ran REGEX "qmllint")
endif()
if(NOT ran)
  message(STATUS "the QML lint is not built in this build folder: skipped")
  return()
endif()
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -n trivalo_qmllint
  OUTPUT_VARIABLE planned ERROR_VARIABLE planned RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the dry run of the QML lint failed:\n${planned}")
endif()
string(REGEX MATCHALL "[^\n]*qmllint[^\n]*" lints "${planned}")
if(lints)
  message(FATAL_ERROR "a build with nothing changed would still run: ${lints}")
endif()
message(STATUS "the QML lint is up to date")
