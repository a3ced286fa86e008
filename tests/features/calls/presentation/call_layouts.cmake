# The call layouts' rules: where the video stage puts its pieces, which arrangement a layout
# draws and its measures, the stage's texts, and when the Windows call controls show.
trivalo_add_test(NAME call_layouts_tests LABEL unit LIBRARIES quorvel SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_layouts_test.cpp)
# The call layouts offscreen: the arrangement a layout draws, and the Windows video layout's
# controls hidden and shown by the keyboard and passed by Tab while hidden.
trivalo_add_test(NAME call_layouts_ui_tests LABEL ui LIBRARIES quorvel_ui quorvel SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_layouts_ui_test.cpp)
