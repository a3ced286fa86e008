# Damaged and deeply nested server texts through the REST transport and the Socket.IO decoder,
# bounded by an iteration count (TRIVALO_FUZZ_ITERATIONS), not by time.
trivalo_add_test(NAME transport_fuzz_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/transport_fuzz_test.cpp)
