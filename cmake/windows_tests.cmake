# The tests of the Windows build, run under Wine (the emulator of the cross
# toolchain): the unit tests of the Windows platform layer, and the
# end-to-end tests of a Linux build (ZARN_HOST_BUILD) run against ZarnGG.exe.
set(ZARN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(ZARN_HOST_BUILD "" CACHE PATH "A Linux build folder holding the end-to-end test programs")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZARN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB platform_test_src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*_test.cpp)
zarn_platform_sources(platform_test_src)
add_executable(zarn_platform_tests ${platform_test_src})
target_link_libraries(zarn_platform_tests PRIVATE zarn_platform GTest::gtest_main)
add_test(NAME platform COMMAND zarn_platform_tests)
set_tests_properties(platform PROPERTIES LABELS unit)

# The 7z reader's tests that need no 7z tool: hand-made headers and the
# fuzzer's seed archives, read from the source tree through Wine's drive Z:.
add_executable(zarn_sevenz_tests ${CMAKE_SOURCE_DIR}/sevenz/header_test.cpp
  ${CMAKE_SOURCE_DIR}/sevenz/sevenz_corpus_test.cpp)
target_link_libraries(zarn_sevenz_tests PRIVATE zarn_sevenz GTest::gtest_main)
target_compile_definitions(zarn_sevenz_tests PRIVATE ZARN_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
add_test(NAME sevenz COMMAND zarn_sevenz_tests)
set_tests_properties(sevenz PROPERTIES LABELS unit)

# The Linux test programs start ZARN_EXE through ZARN_RUNNER.
include(cmake/windows_e2e.cmake)
if(ZARN_HOST_BUILD)
  foreach(name ${ZARN_WINDOWS_E2E})
    add_test(NAME ${name} COMMAND ${ZARN_HOST_BUILD}/zarn_${name})
    set_tests_properties(${name} PROPERTIES LABELS e2e
      ENVIRONMENT "ZARN_EXE=$<TARGET_FILE:ZarnGG>;ZARN_RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}")
  endforeach()
else()
  message(STATUS "End-to-end tests against ZarnGG.exe: set ZARN_HOST_BUILD to a Linux build folder")
endif()
