# The saved list preview and history binding records with their stores, over fakes.
trivalo_add_test(NAME saved_list_preview_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auth_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/saved_list_preview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_binding_test.cpp
)
