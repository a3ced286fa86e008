# What a physical application records and whether it still describes the devices: evidence and
# result rules over hand-written snapshots, and the record slot's currency and settlement over the
# real video resource lifecycles and a real sender owner answered by the fake engine.
trivalo_add_test(NAME call_media_physical_evidence_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/physical_evidence_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/physical_evidence_values_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physical_evidence_slot_test.cpp
)
