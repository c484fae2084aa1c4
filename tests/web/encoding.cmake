# Text decoding: unit tests and the reference vectors in data/.
add_executable(encoding_tests
  ${CMAKE_CURRENT_LIST_DIR}/encoding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_mime_type_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_vectors_test.cpp
)
target_link_libraries(encoding_tests PRIVATE sondo_web sondo_defaults nlohmann_json::nlohmann_json
  GTest::gtest_main)
target_compile_definitions(encoding_tests PRIVATE
  SONDO_ENCODING_VECTORS="${CMAKE_CURRENT_LIST_DIR}/data/encoding_vectors.bin"
  SONDO_ENCODING_DATA="${SONDO_CONFORMANCE_DIR}/encoding")
gtest_discover_tests(encoding_tests TEST_PREFIX "encoding." DISCOVERY_TIMEOUT 60)
