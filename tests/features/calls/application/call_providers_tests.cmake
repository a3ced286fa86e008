# The call providers, the network the controller is told about, and the sources the per-call
# runtime reads the controller through.
trivalo_add_test(NAME call_providers_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_providers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_sources_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_media_bootstrap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_source_fakes.h)
