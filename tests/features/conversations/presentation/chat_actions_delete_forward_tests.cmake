# The chat's message deletion (the rule, the one-press dialog, the decorations and the edit it
# ends) and its selection, copy and forwarding (the rules, the destination sheet, the sequential
# run and what it re-checks), on FakeClock over plain-value sources.
trivalo_add_test(NAME chat_delete_forward_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/message_deletion_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/selection/message_selection_test.cpp
)
# The deletion dialog, the selection bar and the forward sheet offscreen (PNG files under
# <build>/screenshots/chat-actions/delete and chat-actions/forward).
trivalo_add_test(NAME chat_delete_forward_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/chat_delete_forward_ui_test.cpp
)
# Deleting and forwarding from the live chat against the development backend (and the key
# store): for everyone, for me and the server's refusal of a late one; two messages forwarded to
# another conversation and read there.
trivalo_add_test(NAME chat_delete_forward_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/chat_delete_forward_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
