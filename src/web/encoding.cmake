# WHATWG Encoding Standard decoders and the media-type parse for the charset.
target_sources(sondo_web PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_utf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_single_byte.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_cjk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mime_type.cpp
)
