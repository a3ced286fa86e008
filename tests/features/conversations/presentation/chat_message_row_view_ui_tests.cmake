# The chat's row delegate, emoji button and empty notice offscreen over a fixture rows model with
# the rows' role names (PNG files of every row kind and look under <build>/screenshots/chat/rows).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_message_row_view_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_row_view_ui_test.cpp
  LIBRARIES Qt6::Test
)
