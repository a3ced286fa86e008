# The conversations controller's list, presence and group half over scripted collaborators, and
# the own-presence wish following the window.
trivalo_add_test(NAME conversations_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_controller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_presence_lifecycle_test.cpp
)
