# The differential comparison of the literal and the indexed pass as a
# program of its own, for the large batches of scripts/differential; its
# CI-sized batches run in unit_tests.
add_executable(differential_batch ${CMAKE_CURRENT_LIST_DIR}/differential_batch.cpp)
target_link_libraries(differential_batch PRIVATE polytess_core polytess_host)
target_include_directories(differential_batch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
add_test(NAME differential_batch_smoke
         COMMAND differential_batch --count 200 --max-points 60 --first-seed 900000)
set_tests_properties(differential_batch_smoke PROPERTIES LABELS differential)

# The bundled examples, read with tess's readers when the tool is built, and
# the steady state's heap use; a program of its own, as it counts operator new.
if(TARGET tess_readers)
  add_executable(differential_examples ${CMAKE_CURRENT_LIST_DIR}/examples_test.cpp)
  target_link_libraries(differential_examples PRIVATE polytess_core polytess_host tess_readers
                        GTest::gtest GTest::gtest_main)
  target_include_directories(differential_examples PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(differential_examples PRIVATE
    POLYTESS_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  gtest_discover_tests(differential_examples DISCOVERY_TIMEOUT 60 PROPERTIES LABELS differential)

  # Ring-array files, such as the benchmarks' map data, compared line by line.
  add_executable(differential_files ${CMAKE_CURRENT_LIST_DIR}/differential_files.cpp)
  target_link_libraries(differential_files PRIVATE polytess_core polytess_host tess_readers)
  target_include_directories(differential_files PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
