# The differential comparison of the literal and the indexed pass as a
# program of its own, for the large batches of scripts/differential; its
# CI-sized batches run in unit_tests.
add_executable(differential_batch ${CMAKE_CURRENT_LIST_DIR}/differential_batch.cpp)
target_link_libraries(differential_batch PRIVATE polytess_core polytess_host)
target_include_directories(differential_batch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
add_test(NAME differential_batch_smoke
         COMMAND differential_batch --count 200 --max-points 60 --first-seed 900000)
set_tests_properties(differential_batch_smoke PROPERTIES LABELS differential)
