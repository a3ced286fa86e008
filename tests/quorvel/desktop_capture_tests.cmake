# Desktop sources and display capture with their lifecycle tokens, over the fake engine.
trivalo_add_test(NAME quorvel_desktop_capture_tests LABEL unit SOURCES
  quorvel_test_support.h
  quorvel_media_test_support.h
  quorvel_desktop_capture_test.cpp
)
