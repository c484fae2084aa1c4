# Parse-and-serialise throughput of the URL parser over the conformance inputs.
set(url_bench_data "${PROJECT_SOURCE_DIR}/../shared/conformance")
if(SONDO_CONFORMANCE_DIR)
  set(url_bench_data "${SONDO_CONFORMANCE_DIR}")
endif()
add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp)
target_compile_definitions(url_bench PRIVATE SONDO_CONFORMANCE_DIR="${url_bench_data}")
target_link_libraries(url_bench PRIVATE sondo_web nlohmann_json::nlohmann_json)
