# The host's audio output over the synthetic outputs: the switch reaches the audio device, a
# changed output list is reported to the app, and the menu's controller confirms through the host.
trivalo_add_test(NAME quorvel_host_audio_output_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_audio_output_test.cpp
  LIBRARIES quorvel_engine quorvel tg_owt::tg_owt)
target_compile_definitions(quorvel_host_audio_output_tests PRIVATE DCHECK_ALWAYS_ON QT_NO_KEYWORDS)
target_compile_options(quorvel_host_audio_output_tests PRIVATE -Wno-unused-parameter -Wno-deprecated-declarations)

# The same through the whole host, the app's binding and the menu's controller (no engine header).
trivalo_add_test(NAME quorvel_host_audio_output_binding_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_audio_output_binding_test.cpp
  LIBRARIES quorvel_engine quorvel)
