# The avatar cache (memory and disk levels, on a temporary folder), its keys and session scope, and
# the avatar lookup over a fake repository.
trivalo_add_test(NAME avatar_cache_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/avatar_image_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avatar_session_scope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avatar_lookup_test.cpp
)
