# The chat's composer: the send path, drafts and typing in scope, edits and the control rules, on
# FakeClock with scripted saves, sends and enqueues.
trivalo_add_test(NAME chat_composer_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_model_test.cpp
)
# The composer bar and its banners offscreen (PNG files under <build>/screenshots/chat/composer).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_composer_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_ui_test.cpp
  LIBRARIES Qt6::Test
)
