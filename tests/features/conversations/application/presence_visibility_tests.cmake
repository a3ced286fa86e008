# The window's visibility as the host reports it: acceptance by sequence, invalidation and resampling.
trivalo_add_test(NAME presence_visibility_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/windows_presence_visibility_test.cpp
)
