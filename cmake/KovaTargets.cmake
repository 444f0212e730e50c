# The standard library headers most sources include, precompiled once (by kova_pch) and used by every
# library and its tests: parsing them again in each of the ~170 sources was a third of the build.
# The test programs' own headers (the test framework) are precompiled once too, by kova_test_pch, when
# KOVA_PRECOMPILE_TEST_HEADERS is on.
set(KOVA_PRECOMPILED_STD_HEADERS <algorithm> <array> <cstddef> <cstdint> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <set> <sstream> <stdexcept> <string> <string_view> <unordered_map> <utility>
    <variant> <vector>)
if(KOVA_PRECOMPILE_HEADERS OR KOVA_PRECOMPILE_TEST_HEADERS)
  set(kova_pch_source ${PROJECT_BINARY_DIR}/kova_pch.cpp)
  if(NOT EXISTS ${kova_pch_source})
    file(WRITE ${kova_pch_source} "// Only there to make the precompiled header of its target.\n")
  endif()
endif()
if(KOVA_PRECOMPILE_HEADERS)
  add_library(kova_pch STATIC ${kova_pch_source})
  target_precompile_headers(kova_pch PRIVATE ${KOVA_PRECOMPILED_STD_HEADERS})
endif()
if(KOVA_PRECOMPILE_TEST_HEADERS)
  add_library(kova_test_pch STATIC ${kova_pch_source})
  target_link_libraries(kova_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(kova_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${KOVA_PRECOMPILED_STD_HEADERS})
endif()

# kova_precompiled_headers(<target> [TEST]): <target> compiles with the shared precompiled header, the
# test programs' one for TEST.
# GCC does not know the standard library's code as a system header's when the headers come
# precompiled, and so reports the false positives of its bounds and overflow checks on std::string's
# inlined copies at -O2 in every source (dozens of them); compiled without, GCC keeps them quiet. Those
# targets leave these three warnings out; the sanitizer build still checks every access as it runs.
function(kova_precompiled_headers target)
  if(ARGV1 STREQUAL "TEST" AND KOVA_PRECOMPILE_TEST_HEADERS)
    target_precompile_headers(${target} REUSE_FROM kova_test_pch)
  elseif(KOVA_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM kova_pch)
  else()
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# Sources that define file-local names another source of their library defines too.
set(KOVA_UNITY_SKIP PlanDump.cpp frmKovabdgview.cpp KovaProjectData.cpp SynchronizeMasterData.cpp ChargeElementPlacement.cpp
    KovaCalendarData.cpp Program.cpp StandardCECommand.cpp ConnectionDetailsCommand.cpp CommandFrame.cpp
    ChargeElementCommands.cpp frmConnectProject.cpp ConnectRun.cpp ConnectStructureStep.cpp
    ChargeStructureSync.cpp KovaUpdateBudgetSchedule.cpp KovaBudgetLineTasks.cpp BudgetLineRefresh.cpp
    PlanParam.cpp ChargeStructureTransfer.cpp ConvertAssignmentsCommand.cpp Ftp.cpp IntegrationFunctions.cpp
    KovaConnection.cpp SynchronizeBudgetSchedule.cpp frmKovaChargeElements.cpp frmSaveBaseline.cpp
    frmSyncOptions.cpp frmChargeElement.cpp)

# kova_library(<target> SOURCES ... DEPENDS ...)
# One static library per folder; every *_test.cpp in the folder becomes part of one test
# executable for that folder, registered with CTest one entry per test and once as a whole (<target>.whole).
function(kova_library target)
  cmake_parse_arguments(K "" "" "SOURCES;DEPENDS;TEST_DEPENDS" ${ARGN})
  add_library(${target} STATIC ${K_SOURCES})
  # The library's sources compiled a few at a time as one (KOVA_UNITY_BUILD): each group reads the
  # headers and makes the templates they share once. Sources whose file-local names clash with another's
  # are compiled on their own (KOVA_UNITY_SKIP).
  if(KOVA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    foreach(source ${K_SOURCES})
      get_filename_component(name ${source} NAME)
      if(name IN_LIST KOVA_UNITY_SKIP)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${K_DEPENDS})
  kova_precompiled_headers(${target})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${K_TEST_DEPENDS} kova_testsupport GTest::gtest_main)
    kova_precompiled_headers(${target}_tests TEST)
    gtest_discover_tests(${target}_tests TEST_PREFIX ${target}. DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
    # The whole program once more in one process, as a developer runs it: a test that only passes on its
    # own (state an earlier test left behind) fails here. Started first, as it is the longest.
    add_test(NAME ${target}.whole COMMAND ${target}_tests)
    set_tests_properties(${target}.whole PROPERTIES LABELS whole TIMEOUT 600 COST 10000)
  endif()
endfunction()
