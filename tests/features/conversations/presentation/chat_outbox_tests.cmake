# The outbox in the chat: the merge of outbox copies, the record lookup, the label texts, the
# outbox sheet and the single-flight retry of a failed message, on FakeClock.
trivalo_add_test(NAME chat_outbox_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/local_outbox_merge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/local_outbox_texts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/local_outbox_actions_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/local_outbox_actions_sources_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/message_status_retries_test.cpp
)
# The delivery mark, the outbox label and the outbox sheet offscreen (PNG files under
# <build>/screenshots/chat_outbox).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_outbox_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/chat_outbox_ui_test.cpp
)
# The development backend's demo chat and long conversation through the app's strict readers.
trivalo_add_test(NAME chat_demo_rows_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/outbox/demo_chat_rows_devserver_test.cpp
)
