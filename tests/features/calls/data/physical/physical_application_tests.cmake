# The physical application of a voice/video switch over the real admission gate and the real
# video resource lifecycles: runs by the devices they start from, their target and where they
# fail, eligibility changes, the camera check, the end of a run and its evidence.
trivalo_add_test(NAME call_media_physical_application_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/physical_application_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/physical_application_test.cpp
)
