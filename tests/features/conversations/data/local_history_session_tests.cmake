# The history worker behind the session and the factory, in temporary folders, with an in-memory key
# store; the provisioning lock against a real second process (flock).
trivalo_add_test(NAME local_history_session_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/local_history_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/local_history_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_history_session_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_factory_test.cpp
)
