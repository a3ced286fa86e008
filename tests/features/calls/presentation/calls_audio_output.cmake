# The call's audio output: the binding's requests and its strict reading of the confirmed output
# over the fake engine, and the audio-output menu's controller over the same binding or stand-in
# operations (confirmation only from the engine, single-flight reads, refused selections).
trivalo_add_test(NAME calls_audio_output_tests LABEL unit LIBRARIES quorvel SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_audio_output_controller_test.cpp
)
