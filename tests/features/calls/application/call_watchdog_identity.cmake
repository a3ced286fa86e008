# The media-establishment watchdog over a fake clock, and who the other person of a call is.
trivalo_add_test(NAME call_watchdog_identity_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_establishment_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_peer_identity_test.cpp
)
