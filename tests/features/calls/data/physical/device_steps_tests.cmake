# The device steps of the physical application over stand-in resources and a real sender owner
# answered by the fake engine: bringing video up, detaching, releasing, aborting, compensating.
trivalo_add_test(NAME call_media_physical_device_steps_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_steps_test.cpp
)
