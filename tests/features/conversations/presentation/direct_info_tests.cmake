# The contact header's photo and about note, and the retained info page's view-model, on FakeClock
# with fake services, status posts and history inputs.
trivalo_add_test(NAME direct_info_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/direct_info_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/contact_header_models_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/retained_direct_conversation_info_page_model_test.cpp
)
