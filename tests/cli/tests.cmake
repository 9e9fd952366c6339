# tess: its readers and statistics directly, and the tool as a user meets it
# (a real process on real files, with its exit codes and messages).
if(NOT TARGET tess)
  return()
endif()
set(cli_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(cli_tests ${cli_test_dir}/readers_test.cpp ${cli_test_dir}/stats_test.cpp
  ${cli_test_dir}/output_file_test.cpp ${cli_test_dir}/run.cpp ${cli_test_dir}/pipeline_test.cpp
  ${cli_test_dir}/checks_test.cpp ${cli_test_dir}/geojson_stream_test.cpp)
target_link_libraries(cli_tests PRIVATE tess_core GTest::gtest GTest::gtest_main)
target_include_directories(cli_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(cli_tests PRIVATE POLYTESS_MODULE_PATH="$<TARGET_FILE:polytess>")
add_dependencies(cli_tests polytess)
gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cli)

find_package(nlohmann_json 3 REQUIRED)
find_program(POLYTESS_XMLLINT xmllint)
find_program(POLYTESS_SCRIPT script)
add_executable(tess_tool_tests ${cli_test_dir}/tool_test.cpp ${cli_test_dir}/outputs_test.cpp
  ${cli_test_dir}/memory_test.cpp
  ${cli_test_dir}/checks_tool_test.cpp ${cli_test_dir}/run.cpp)
target_link_libraries(tess_tool_tests PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_include_directories(tess_tool_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tess_tool_tests PRIVATE
  TESS_PATH="$<TARGET_FILE:tess>"
  POLYTESS_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  POLYTESS_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
  XMLLINT_PATH="$<$<BOOL:${POLYTESS_XMLLINT}>:${POLYTESS_XMLLINT}>"
  SCRIPT_PATH="$<$<BOOL:${POLYTESS_SCRIPT}>:${POLYTESS_SCRIPT}>")
add_dependencies(tess_tool_tests tess answering_module)
# A module that answers with the result code a test asks for.
add_library(answering_module MODULE ${cli_test_dir}/answering_module.cpp)
set_target_properties(answering_module PROPERTIES PREFIX "")
target_link_libraries(answering_module PRIVATE polytess_interface)
target_compile_definitions(tess_tool_tests PRIVATE
  ANSWERING_MODULE="$<TARGET_FILE:answering_module>")
gtest_discover_tests(tess_tool_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cli)

# GDAL sources and outputs, with files ogr2ogr makes from the examples.
find_package(GDAL 3 REQUIRED)
find_program(POLYTESS_OGR2OGR ogr2ogr)
add_executable(tess_gdal_tests ${cli_test_dir}/gdal_test.cpp ${cli_test_dir}/run.cpp)
target_link_libraries(tess_gdal_tests PRIVATE nlohmann_json::nlohmann_json GDAL::GDAL GTest::gtest
  GTest::gtest_main)
target_include_directories(tess_gdal_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tess_gdal_tests PRIVATE
  TESS_PATH="$<TARGET_FILE:tess>"
  POLYTESS_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  OGR2OGR_PATH="$<$<BOOL:${POLYTESS_OGR2OGR}>:${POLYTESS_OGR2OGR}>"
  SCRIPT_PATH="$<$<BOOL:${POLYTESS_SCRIPT}>:${POLYTESS_SCRIPT}>")
add_dependencies(tess_gdal_tests tess)
gtest_discover_tests(tess_gdal_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cli)
