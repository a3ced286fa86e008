# Two people's apps, each with its own process scope, session, navigator and call presentation,
# against the development backend: the call routes over a whole call's life on both screens.
trivalo_add_test(NAME call_presentation_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_devserver_test.cpp)
