# The attachment tiles of the chat's bubbles: the size, length and name formats, each download
# state's keys and texts, and the tiles over a download manager with fake sources (checks after the
# frame while shown, taps, snack bars, a new session), on FakeClock.
trivalo_add_test(NAME chat_attachment_tiles_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/tiles/attachment_tiles_test.cpp
)
