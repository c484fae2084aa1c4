# Decoding speed: prints MB/s for valid UTF-8, windows-1252 and gb18030.
add_executable(encoding_bench ${CMAKE_CURRENT_LIST_DIR}/encoding_bench.cpp)
target_link_libraries(encoding_bench PRIVATE sondo_web sondo_defaults)
