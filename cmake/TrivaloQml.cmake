# One QML module per presentation layer.
#
# trivalo_add_qml_module(<target> URI <uri> [QML_FILES <files>...] [DEPENDENCIES <uris>...])
#
# Makes <target> (a layer, see TrivaloLayers.cmake) the backing library of the module <uri>:
# its C++ types marked QML_ELEMENT, QML_SINGLETON… are registered when the library is loaded,
# and its QML files are compiled by qmlcachegen and served from qrc:/qt/qml/<uri path>/, flat
# (every file by its own name, wherever it sits in the source tree). The module's build output
# (qmldir, .qmltypes) lands in ${QT_QML_OUTPUT_DIRECTORY}/<uri path>, where qmllint finds it.
# DEPENDENCIES names the modules whose C++ types this module's types or files use.
#
# The module's QML files import their own module explicitly: Qt 6.4 shows a file the module's
# C++ types only through that import. Engines need "qrc:/qt/qml" among their import paths.
function(trivalo_add_qml_module target)
  cmake_parse_arguments(MODULE "" "URI" "QML_FILES;DEPENDENCIES" ${ARGN})
  # Qt 6.4's generated registration includes each registered header by its bare name: give that
  # one file the folders of those headers (the rest of the layer keeps its include root).
  get_target_property(sources ${target} SOURCES)
  set(type_folders)
  set(type_headers)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      file(STRINGS ${source} marks REGEX "^[ \t]*QML_(ELEMENT|NAMED_ELEMENT|SINGLETON|FOREIGN|ANONYMOUS|VALUE_TYPE)")
      if(marks)
        get_filename_component(folder ${source} DIRECTORY)
        get_filename_component(name ${source} NAME)
        if(name IN_LIST type_headers)
          message(FATAL_ERROR "${target}: two headers with QML types are named ${name}")
        endif()
        list(APPEND type_headers ${name})
        list(APPEND type_folders ${folder})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES type_folders)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_qmltyperegistrations.cpp
    PROPERTIES INCLUDE_DIRECTORIES "${type_folders}")
  foreach(file IN LISTS MODULE_QML_FILES)
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  # Every module's types derive from Qt Quick's (painted items, list models, colours).
  set(dependencies QtQuick)
  foreach(dependency IN LISTS MODULE_DEPENDENCIES)
    list(APPEND dependencies ${dependency}/1.0)
  endforeach()
  qt_add_qml_module(${target}
    URI ${MODULE_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${MODULE_QML_FILES}
    DEPENDENCIES ${dependencies}
  )

  # What trivalo_finish_qml_modules needs once every module is known: the files and the project's
  # modules they import.
  set(files)
  set(imports)
  foreach(file IN LISTS MODULE_QML_FILES)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND files ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*import[ \t]+Trivalo\\.")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*import[ \t]+(Trivalo[A-Za-z0-9_.]*).*$" "\\1" uri "${line}")
      if(NOT uri STREQUAL MODULE_URI)
        list(APPEND imports ${uri})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES imports)
  set_property(TARGET ${target} PROPERTY TRIVALO_QML_URI ${MODULE_URI})
  set_property(TARGET ${target} PROPERTY TRIVALO_QML_OUTPUT ${QT_QML_OUTPUT_DIRECTORY})
  set_property(TARGET ${target} PROPERTY TRIVALO_QML_FILES ${files})
  set_property(TARGET ${target} PROPERTY TRIVALO_QML_IMPORTS ${imports})
  # What qmllint reads of other modules: those the files import and those the module's types use.
  set(reads ${imports} ${MODULE_DEPENDENCIES})
  list(REMOVE_DUPLICATES reads)
  set_property(TARGET ${target} PROPERTY TRIVALO_QML_READS ${reads})
  string(REPLACE "." "/" uri_path ${MODULE_URI})
  set_property(TARGET ${target} PROPERTY TRIVALO_QML_TYPES
    ${QT_QML_OUTPUT_DIRECTORY}/${uri_path}/${target}.qmltypes)
  set_property(GLOBAL APPEND PROPERTY TRIVALO_QML_MODULE_TARGETS ${target})
  set_property(GLOBAL PROPERTY TRIVALO_QML_MODULE_${MODULE_URI} ${target})
endfunction()

# Called once, after every module is defined.
#
# A module's library loads the libraries of the modules its QML files import. A module reaches
# QML only when its backing library is loaded (its registration runs then and its files come from
# that library's resources), and the linker drops a library nothing calls: a page would then fail
# in the shipped program with "module … is not installed" while every test binary, which links
# every layer, still finds it. So each module's library calls the registration of every module its
# files import, which keeps those libraries among what it loads.
#
# And each module is linted when its QML files, its own types or what it imports change, not at
# every build: the lint's stamp depends on exactly those. A warning fails the build.
function(trivalo_finish_qml_modules)
  get_property(targets GLOBAL PROPERTY TRIVALO_QML_MODULE_TARGETS)
  set(qt_qml_dir "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}")
  add_custom_target(trivalo_qmllint ALL)
  foreach(target IN LISTS targets)
    get_target_property(uri ${target} TRIVALO_QML_URI)
    get_target_property(files ${target} TRIVALO_QML_FILES)
    get_target_property(imports ${target} TRIVALO_QML_IMPORTS)
    get_target_property(types ${target} TRIVALO_QML_TYPES)
    get_target_property(output ${target} TRIVALO_QML_OUTPUT)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT imports)
      set(imports)
    endif()

    set(declarations)
    set(references)
    set(lint_inputs ${files} ${types})
    # qmllint reads the modules' type descriptions and their files' copies under the import path:
    # it runs after the targets that make them.
    set(lint_targets ${target}_qmltyperegistration)
    if(TARGET ${target}_tooling)
      list(APPEND lint_targets ${target}_tooling)
    endif()
    foreach(import IN LISTS imports)
      get_property(imported GLOBAL PROPERTY TRIVALO_QML_MODULE_${import})
      if(NOT imported)
        message(FATAL_ERROR "${uri} imports ${import}, which no module of the project provides")
      endif()
      string(REPLACE "." "_" symbol ${import})
      string(APPEND declarations "void qml_register_types_${symbol}();\n")
      string(APPEND references "    &qml_register_types_${symbol},\n")
      target_link_libraries(${target} PRIVATE ${imported})
    endforeach()

    # qmllint follows each module it reads to the modules that one reads, and so on.
    set(read_closure)
    get_target_property(pending ${target} TRIVALO_QML_READS)
    while(pending)
      list(POP_FRONT pending read)
      if(read STREQUAL uri OR read IN_LIST read_closure)
        continue()
      endif()
      get_property(read_target GLOBAL PROPERTY TRIVALO_QML_MODULE_${read})
      if(NOT read_target)
        continue()
      endif()
      list(APPEND read_closure ${read})
      get_target_property(further ${read_target} TRIVALO_QML_READS)
      if(further)
        list(APPEND pending ${further})
      endif()
    endwhile()
    foreach(read IN LISTS read_closure)
      get_property(imported GLOBAL PROPERTY TRIVALO_QML_MODULE_${read})
      get_target_property(imported_files ${imported} TRIVALO_QML_FILES)
      get_target_property(imported_types ${imported} TRIVALO_QML_TYPES)
      if(imported_files)
        list(APPEND lint_inputs ${imported_files})
      endif()
      list(APPEND lint_inputs ${imported_types})
      list(APPEND lint_targets ${imported}_qmltyperegistration)
      if(TARGET ${imported}_tooling)
        list(APPEND lint_targets ${imported}_tooling)
      endif()
    endforeach()
    if(imports)
      set(keep ${binary_dir}/${target}_qml_imports.cpp)
      file(CONFIGURE OUTPUT ${keep} CONTENT
"// Generated by trivalo_finish_qml_modules: keeps the libraries of the QML modules that this
// module's files import among what this library loads.
${declarations}
[[gnu::used]] static void (*const trivalo_imported_qml_modules[])() = {
${references}};
")
      target_sources(${target} PRIVATE ${keep})
    endif()

    if(NOT files)
      continue()
    endif()
    string(REPLACE "." "_" qrc_name ${uri})
    set(stamp ${binary_dir}/${target}_qmllint.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND $<TARGET_FILE:Qt6::qmllint> --bare
        -I ${output} -I ${qt_qml_dir}
        --resource ${binary_dir}/.rcc/qmake_${qrc_name}.qrc
        --resource ${binary_dir}/.rcc/${target}_raw_qml_0.qrc
        ${files}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${lint_inputs}
      WORKING_DIRECTORY ${source_dir}
      COMMENT "qmllint ${uri}"
      VERBATIM)
    add_custom_target(${target}_lint DEPENDS ${stamp})
    add_dependencies(${target}_lint ${lint_targets})
    add_dependencies(trivalo_qmllint ${target}_lint)
  endforeach()
endfunction()
