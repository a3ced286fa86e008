# The local mode's simulated attachments: the built-in four and the in-memory record of the
# messages made with them.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME local_attachments_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/local_message_attachments_test.cpp
  LIBRARIES Qt6::Test
)
