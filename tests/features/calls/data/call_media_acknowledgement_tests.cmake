# The acknowledgement of physically applied media changes to the server, over the real call
# controller, a scripted media application socket, a settled source the test drives and a FakeClock.
trivalo_add_test(NAME call_media_acknowledgement_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_acknowledgement_test.cpp
)
