# Reliability: exhausted pools, hostile shapes and many threads, all through
# the real module as a host loads it; and the size survey, which is a tool
# for scripts/reliability-sizes rather than a test.
set(reliability_dir ${CMAKE_CURRENT_LIST_DIR})

function(reliability_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE polytess_host)
  target_compile_definitions(${name} PRIVATE
    POLYTESS_MODULE_PATH="$<TARGET_FILE:polytess>"
    POLYTESS_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(${name} polytess)
endfunction()

reliability_program(reliability_tests
  ${reliability_dir}/exhaustion_test.cpp ${reliability_dir}/hostile_test.cpp)
target_link_libraries(reliability_tests PRIVATE GTest::gtest GTest::gtest_main)
# The bundled examples are read with tess's readers, built with the tool.
if(TARGET tess_readers)
  target_sources(reliability_tests PRIVATE ${reliability_dir}/examples_test.cpp)
  target_link_libraries(reliability_tests PRIVATE tess_readers)
endif()
gtest_discover_tests(reliability_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS reliability)

# Its own program, so the ThreadSanitizer stage builds only this and the module.
reliability_program(reliability_threads ${reliability_dir}/threads_test.cpp)
target_link_libraries(reliability_threads PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(reliability_threads DISCOVERY_TIMEOUT 60 PROPERTIES LABELS reliability)

reliability_program(reliability_sizes ${reliability_dir}/sizes.cpp)
