# One signed-in device of the app per process, without a window: the engine binding is one per
# process, so a call between two devices with the real engine needs two of them. Each runs the
# engine in a media helper of its own, as the app does.
add_executable(trivalo_session_client
  ${CMAKE_CURRENT_LIST_DIR}/session_client/session_client_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_client/session_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_client/session_client.h)
target_link_libraries(trivalo_session_client PRIVATE trivalo_test_support quorvel)
target_link_options(trivalo_session_client PRIVATE "LINKER:--no-as-needed")
trivalo_uses_media_helper(trivalo_session_client)

# Two such devices, the development backend and coturn on the private network.
trivalo_add_private_network_test(NAME call_session_integration_tests TIMEOUT 420
  SOURCES session_integration_test.cpp session_devices.cpp session_devices.h)
add_dependencies(call_session_integration_tests trivalo_session_client)
target_compile_definitions(call_session_integration_tests PRIVATE
  TRIVALO_SESSION_CLIENT="$<TARGET_FILE:trivalo_session_client>")

# The same two devices switch an accepted call between voice and video, a lost media answer
# included; each switch waits on real negotiation over the relay, and the lost one on a recovery.
trivalo_add_private_network_test(NAME call_media_switch_integration_tests TIMEOUT 600
  SOURCES media_switch_integration_test.cpp session_devices.cpp session_devices.h)
add_dependencies(call_media_switch_integration_tests trivalo_session_client)
target_compile_definitions(call_media_switch_integration_tests PRIVATE
  TRIVALO_SESSION_CLIENT="$<TARGET_FILE:trivalo_session_client>")

# The same two devices lose the path to the relay for 25 s, 60 s and 120 s and get it back. Each
# drop is a ctest entry of its own (a filter on one program), so the three run side by side; each
# waits through its whole drop.
add_executable(call_outage_integration_tests
  ${CMAKE_CURRENT_LIST_DIR}/outage_integration_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_path_cut.cpp ${CMAKE_CURRENT_LIST_DIR}/relay_path_cut.h
  ${CMAKE_CURRENT_LIST_DIR}/session_devices.cpp ${CMAKE_CURRENT_LIST_DIR}/session_devices.h)
target_link_libraries(call_outage_integration_tests PRIVATE trivalo_test_support)
target_link_options(call_outage_integration_tests PRIVATE "LINKER:--no-as-needed")
add_dependencies(call_outage_integration_tests trivalo_session_client)
target_compile_definitions(call_outage_integration_tests PRIVATE
  TRIVALO_SESSION_CLIENT="$<TARGET_FILE:trivalo_session_client>")
trivalo_test_label_program(integration call_outage_integration_tests)
foreach(drop 25 60 120)
  add_test(NAME call_outage_${drop}s_integration_test
    COMMAND call_outage_integration_tests --gtest_filter=*/RelayDrop${drop}s)
  set_tests_properties(call_outage_${drop}s_integration_test PROPERTIES
    LABELS integration TIMEOUT 480 COST 480
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software"
    SKIP_REGULAR_EXPRESSION "private network unavailable")
endforeach()

# The same two devices share a screen inside a call: the generated window (and once a real window
# of an Xvfb of the test's own) over the share's own relay-only connection; stop, decline and
# expiry on both devices; a new peer generation ends the share and the next one runs again.
trivalo_add_private_network_test(NAME call_screen_share_integration_tests TIMEOUT 600
  SOURCES screen_share_integration_test.cpp session_devices.cpp session_devices.h
  LIBRARIES X11)
add_dependencies(call_screen_share_integration_tests trivalo_session_client)
target_compile_definitions(call_screen_share_integration_tests PRIVATE
  TRIVALO_SESSION_CLIENT="$<TARGET_FILE:trivalo_session_client>")
