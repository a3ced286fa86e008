find_package(Qt6 REQUIRED COMPONENTS Test)
# The Calls tab's view-model over scripted inputs: how each status reads, the missed filter, the
# next page near the end, the call-back rule, the contact of a row and a change of session.
trivalo_add_test(NAME calls_tab_tests LABEL unit LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_test.cpp)
# The Calls tab offscreen: one view per state, the retries, the filter and the call back reach
# the model; screenshots of every state under build/screenshots/calls, one entry per language.
trivalo_add_test(NAME calls_tab_ui_tests LABEL ui TIMEOUT 300 LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_ui_test.cpp)
set_property(TEST calls_tab_ui_tests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-CallsTabScreenshots.*")
foreach(_language Portuguese English)
  add_test(NAME calls_tab_screenshots_${_language}_ui_tests COMMAND calls_tab_ui_tests)
  set_tests_properties(calls_tab_screenshots_${_language}_ui_tests PROPERTIES
    LABELS ui
    TIMEOUT 300
    COST 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;GTEST_FILTER=CallsTabScreenshots.${_language}"
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
endforeach()
# The Calls tab over the app's own providers (the session scope opened and closed as the root does).
trivalo_add_test(NAME calls_tab_sources_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../application/call_source_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/calls_tab_sources_test.cpp)
