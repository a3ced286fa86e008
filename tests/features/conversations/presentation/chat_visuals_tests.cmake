# The chat's palette, bubble rules, emoji catalogue, glyph font and emoji insertion, without a window.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_visuals_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_visuals_test.cpp
  LIBRARIES Qt6::Test
)
