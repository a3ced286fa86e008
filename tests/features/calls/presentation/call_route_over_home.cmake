# The app's navigator host with a home-like first page and the coordinator's call route over it,
# drawing the real call page of a ringing call: the barrier leaves the conversation pane undimmed
# in a wide window and covers everything in a small one (screenshots under build/screenshots/calls).
trivalo_add_test(NAME call_route_over_home_ui_tests LABEL ui LIBRARIES quorvel_ui quorvel Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_coordinator_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/call_route_over_home_ui_test.cpp)
