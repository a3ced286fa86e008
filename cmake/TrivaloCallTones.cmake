# The eight call tones, drawn at build time by scripts/make_call_tones.py into
# share/trivalo/call_tones of the build folder. The host rings these files from beside the program;
# the app carries the same bytes as its assets for the tone picker's previews. Sets
# TRIVALO_CALL_TONE_FOLDER and TRIVALO_CALL_TONE_FILES and makes the target trivalo_call_tones.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TRIVALO_CALL_TONE_FOLDER ${CMAKE_BINARY_DIR}/share/trivalo/call_tones)
set(TRIVALO_CALL_TONE_FILES)
foreach(tone aurora orbita cristal brisa farol mare prisma luar)
  list(APPEND TRIVALO_CALL_TONE_FILES ${TRIVALO_CALL_TONE_FOLDER}/${tone}.wav)
endforeach()
add_custom_command(OUTPUT ${TRIVALO_CALL_TONE_FILES}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make_call_tones.py ${TRIVALO_CALL_TONE_FOLDER}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make_call_tones.py VERBATIM)
add_custom_target(trivalo_call_tones DEPENDS ${TRIVALO_CALL_TONE_FILES})
