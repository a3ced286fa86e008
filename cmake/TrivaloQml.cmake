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
endfunction()
