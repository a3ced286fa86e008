# The app started in an offscreen window reaches the media engine over the host's channels.
trivalo_add_test(NAME app_entry_engine_binding_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/app_entry_engine_binding_test.cpp
  LIBRARIES quorvel
)
