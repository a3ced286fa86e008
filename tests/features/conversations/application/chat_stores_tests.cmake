# The history as the stores see it, the stars (memory, durable over a scripted history, locked)
# and the pins, with their providers.
trivalo_add_test(NAME chat_stores_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/starred_messages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pinned_messages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_store_history_test.cpp
)
