# The call page: its picture of the call (states, roles, errors and media states to texts and
# layout fields), the desktop pane's geometry, and the page model's back, reply and start-failure
# flows over a real call controller on a scripted repository.
trivalo_add_test(NAME call_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../application/direct_call_controller_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/call_page_picture_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_page_model_test.cpp
)

# The call page drawn offscreen over scripted pictures: its keys per state, the desktop pane card,
# the floating form, the confirmation and the reply sheet, with screenshots under
# build/screenshots/calls.
trivalo_add_test(NAME call_page_ui_tests LABEL ui TIMEOUT 600 LIBRARIES quorvel_ui quorvel SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_page_ui_test.cpp)
# The screenshots (several hundred drawings) run as one entry per language, so that under the
# sanitizers they take two cores side by side instead of one slow run.
set_property(TEST call_page_ui_tests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-DirectCallPageScreenshots.*")
foreach(_language Portuguese English)
  add_test(NAME call_page_screenshots_${_language}_ui_tests COMMAND call_page_ui_tests)
  set_tests_properties(call_page_screenshots_${_language}_ui_tests PROPERTIES
    LABELS ui
    TIMEOUT 900
    COST 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;GTEST_FILTER=DirectCallPageScreenshots.${_language}"
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
endforeach()

# The page over the app's own providers (the session scope opened and closed as the root does).
trivalo_add_test(NAME call_page_sources_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../application/call_source_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/call_page_sources_test.cpp)
