# The URL parser: the web-platform-tests data, error texts and serialisations.
add_executable(url_test
  ${CMAKE_CURRENT_LIST_DIR}/url_conformance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_parser_test.cpp
)
target_compile_definitions(url_test PRIVATE SONDO_CONFORMANCE_DIR="${SONDO_CONFORMANCE_DIR}")
target_link_libraries(url_test PRIVATE sondo_web nlohmann_json::nlohmann_json GTest::gtest_main)
gtest_discover_tests(url_test DISCOVERY_TIMEOUT 60)

# Target preparation lives with the inspection engine, which owns the scheme.
add_executable(url_targets_test ${CMAKE_CURRENT_LIST_DIR}/url_targets_test.cpp)
target_link_libraries(url_targets_test PRIVATE sondo_http_client GTest::gtest_main)
gtest_discover_tests(url_targets_test DISCOVERY_TIMEOUT 60)
