# Layers the build enforces.
#
# trivalo_add_layer(<target> BASE <dir> FOLDERS <folder>...)
#
# Makes a shared library of every .h/.cpp below FOLDERS (paths relative to BASE) and gives it an
# include root of its own, in the build tree, that holds only those folders, as links, under the
# same relative paths ("core/async/clock.h" stays "core/async/clock.h"). A target therefore
# resolves the includes of its own folders and of the targets it links, and nothing else: an
# include of a folder that belongs to a higher layer, or to a layer the target does not link,
# fails to compile. Links between our layers are PRIVATE, so nothing leaks upwards: a target
# names every layer it includes.
#
# Where the file system refuses links, the include root falls back to BASE itself: the program
# still builds, the check is left to machines that have links (CI does).
function(trivalo_add_layer target)
  cmake_parse_arguments(LAYER "" "BASE" "FOLDERS" ${ARGN})
  if(NOT LAYER_BASE OR NOT LAYER_FOLDERS)
    message(FATAL_ERROR "trivalo_add_layer(${target}) needs BASE and FOLDERS")
  endif()
  set(include_root ${CMAKE_BINARY_DIR}/include_roots/${target})
  # Links left from an earlier list of folders would still resolve: start afresh. Removing a link
  # never touches what it points at.
  file(REMOVE_RECURSE ${include_root})
  set(sources)
  set(linked TRUE)
  foreach(folder IN LISTS LAYER_FOLDERS)
    if(NOT IS_DIRECTORY ${LAYER_BASE}/${folder})
      message(FATAL_ERROR "trivalo_add_layer(${target}): no folder ${LAYER_BASE}/${folder}")
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${LAYER_BASE}/${folder}/*.h ${LAYER_BASE}/${folder}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/node_modules/")
    list(APPEND sources ${found})
    get_filename_component(parent ${include_root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${LAYER_BASE}/${folder} ${include_root}/${folder} SYMBOLIC RESULT result)
    if(NOT result EQUAL 0)
      set(linked FALSE)
    endif()
  endforeach()
  if(NOT linked)
    message(WARNING "${target}: this file system refuses links, so includes across layers are not checked here")
    set(include_root ${LAYER_BASE})
  endif()
  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PUBLIC ${include_root})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # A library's calls to its own functions are bound when it is linked, not by the loader at
    # every start: with thousands of C++ symbols per library that lookup was a large part of the
    # app's start-up. Only functions: data (static locals of inline functions, type information)
    # stays shared across the libraries.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()
