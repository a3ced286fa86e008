# The attachment tiles of the chat's bubbles: the size, length and name formats, each download
# state's keys and texts, and the tiles over a download manager with fake sources (checks after the
# frame while shown, taps, snack bars, a new session), on FakeClock.
trivalo_add_test(NAME chat_attachment_tiles_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/tiles/attachment_tiles_test.cpp
)
# The tiles offscreen in every download state, the image preview and the snack bar of a refused
# open (PNG files under <build>/screenshots/attachments).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_attachment_tiles_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/tiles/attachment_tiles_ui_test.cpp
  LIBRARIES Qt6::Test
)
