# WHATWG URL parser: http and https URLs, hosts through ICU's UTS #46.
target_sources(sondo_web PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_idna.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_idna_overlay.cpp
)
