# The chat header bar, the pinned bar, the availability notice and the member avatars offscreen
# over driven models (PNG files under <build>/screenshots/chat/header).
trivalo_add_test(NAME chat_header_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_header_ui_test.cpp
)
