# The stored-history model codec: round trips and every refusal of a record it would not write.
trivalo_add_test(NAME history_model_codec_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_model_codec_test.cpp
)
