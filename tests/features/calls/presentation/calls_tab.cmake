find_package(Qt6 REQUIRED COMPONENTS Test)
# The Calls tab's view-model over scripted inputs: how each status reads, the missed filter, the
# next page near the end, the call-back rule, the contact of a row and a change of session.
trivalo_add_test(NAME calls_tab_tests LABEL unit LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_test.cpp)
