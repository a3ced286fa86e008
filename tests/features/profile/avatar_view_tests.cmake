# The avatar view's model over the real lookup and cache (fake repository, temporary folder,
# FakeClock) and the image generation page's model over a fake HTTP client.
trivalo_add_test(NAME avatar_view_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/avatar_view_harness.h
  ${CMAKE_CURRENT_LIST_DIR}/authenticated_avatar_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avatar_generation_page_test.cpp
)
# The avatar in each of its faces and the generation page in each of its states, offscreen, in
# both languages, both brightnesses and two layouts (PNG files under <build>/screenshots/profile).
trivalo_add_test(NAME avatar_view_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/avatar_view_harness.h
  ${CMAKE_CURRENT_LIST_DIR}/avatar_view_ui_test.cpp
)
