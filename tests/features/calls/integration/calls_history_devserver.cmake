# The call history read from the development backend through the app's own repository and
# controller: pages, cursors and the order of a signed-in user's finished calls.
trivalo_add_test(NAME call_history_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_history_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_devserver_fixture.h
)
