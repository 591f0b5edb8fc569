# Embeds assets/emoji/emoji.tsv into velto_core_model as a generated C++
# source, so the core library carries the table without any resource system.
set(VELTO_EMOJI_TSV ${CMAKE_SOURCE_DIR}/assets/emoji/emoji.tsv)
set(VELTO_EMOJI_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/emoji_table_data.cpp)
add_custom_command(
  OUTPUT ${VELTO_EMOJI_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${VELTO_EMOJI_TSV} -DOUT=${VELTO_EMOJI_CPP}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake
  DEPENDS ${VELTO_EMOJI_TSV} ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake
  COMMENT "Embedding the emoji table"
  VERBATIM)
target_sources(velto_core_model PRIVATE ${VELTO_EMOJI_CPP})
