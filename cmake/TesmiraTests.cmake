# How every test folder registers its tests: each `*_test.cpp` of the folder is a test, found
# here and listed nowhere else, so that a new file is built and run without more ado.
#
#   tesmira_add_tests([QTEST] [SOURCES file...] [LIBRARIES target...] [DEFINITIONS name=value...]
#                     [DEPENDS target...] [ENVIRONMENT name=value...])
#
# A GoogleTest folder builds its test files, with SOURCES (what they share), into one program named
# after the folder (tests/engine/ into engine_tests), whose cases ctest finds by their names. The
# application's folder (QTEST) builds each test file, with SOURCES, into a QtTest program of its
# own, run as one ctest test of the file's name with the label "app", in ENVIRONMENT, for at most
# 900 seconds. Either links LIBRARIES, gets DEFINITIONS and is built after DEPENDS.
#
#   tesmira_test_options(NAME [LIBRARIES target...] [DEFINITIONS name=value...] [DEPENDS target...]
#                        [ENVIRONMENT name=value...] [TIMEOUT seconds] [WRAPPER command...]
#                        [LOCALES locale...])
#
# What one QtTest program needs beyond its folder's, given before tesmira_add_tests(); options
# given twice add up. ENVIRONMENT replaces the folder's value of a variable or adds one; WRAPPER
# is the command the program runs under (a private session bus, a virtual display); LOCALES runs
# it once in each locale (LANG), the first under NAME, each further one under NAME_<language>.
#
# A test that is a script or that runs a program with arguments is an add_test() of its own.

include(GoogleTest)

set(TESMIRA_TEST_OPTION_KEYWORDS LIBRARIES DEFINITIONS DEPENDS ENVIRONMENT TIMEOUT WRAPPER LOCALES)

function(tesmira_test_options name)
  cmake_parse_arguments(PARSE_ARGV 1 OPTION "" "" "${TESMIRA_TEST_OPTION_KEYWORDS}")
  if(OPTION_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tesmira_test_options(${name}): unknown arguments ${OPTION_UNPARSED_ARGUMENTS}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TESMIRA_TESTS_WITH_OPTIONS ${name})
  foreach(keyword ${TESMIRA_TEST_OPTION_KEYWORDS})
    set_property(DIRECTORY APPEND PROPERTY TESMIRA_TEST_${name}_${keyword} ${OPTION_${keyword}})
  endforeach()
endfunction()

# `environment` with each variable that `changes` sets given its new value in place, or added.
function(tesmira_replace_environment result environment changes)
  foreach(change ${changes})
    string(REGEX REPLACE "=.*" "" variable "${change}")
    list(TRANSFORM environment REPLACE "^${variable}=.*" "${change}")
    if(NOT change IN_LIST environment)
      list(APPEND environment "${change}")
    endif()
  endforeach()
  set(${result} ${environment} PARENT_SCOPE)
endfunction()

# One ctest test `test` of the QtTest program `program`, under LANG=`locale` unless it is empty.
function(tesmira_add_qtest_run test program environment locale timeout)
  if(locale)
    list(APPEND environment "LANG=${locale}")
  endif()
  add_test(NAME ${test} COMMAND ${ARGN} $<TARGET_FILE:${program}>)
  set_tests_properties(${test} PROPERTIES LABELS app ENVIRONMENT "${environment}" TIMEOUT ${timeout})
endfunction()

function(tesmira_add_tests)
  cmake_parse_arguments(PARSE_ARGV 0 TESTS "QTEST" "" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;ENVIRONMENT")
  if(TESTS_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tesmira_add_tests: unknown arguments ${TESTS_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT test_files)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} holds no *_test.cpp")
  endif()
  list(SORT test_files)

  if(NOT TESTS_QTEST)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(program ${folder}_tests)
    add_executable(${program} ${test_files} ${TESTS_SOURCES})
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${program} PRIVATE ${TESTS_LIBRARIES} GTest::gtest_main)
    target_compile_definitions(${program} PRIVATE ${TESTS_DEFINITIONS})
    if(TESTS_DEPENDS)
      add_dependencies(${program} ${TESTS_DEPENDS})
    endif()
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60)
    return()
  endif()

  set(names)
  foreach(file ${test_files})
    get_filename_component(name ${file} NAME_WE)
    list(APPEND names ${name})
    foreach(keyword ${TESMIRA_TEST_OPTION_KEYWORDS})
      get_property(test_${keyword} DIRECTORY PROPERTY TESMIRA_TEST_${name}_${keyword})
    endforeach()
    add_executable(${name} ${file} ${TESTS_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${TESTS_LIBRARIES} ${test_LIBRARIES})
    target_compile_definitions(${name} PRIVATE ${TESTS_DEFINITIONS} ${test_DEFINITIONS})
    if(TESTS_DEPENDS OR test_DEPENDS)
      add_dependencies(${name} ${TESTS_DEPENDS} ${test_DEPENDS})
    endif()
    tesmira_replace_environment(environment "${TESTS_ENVIRONMENT}" "${test_ENVIRONMENT}")
    if(NOT test_TIMEOUT)
      set(test_TIMEOUT 900)
    endif()
    list(POP_FRONT test_LOCALES first_locale)
    tesmira_add_qtest_run(${name} ${name} "${environment}" "${first_locale}" ${test_TIMEOUT} ${test_WRAPPER})
    foreach(locale ${test_LOCALES})
      string(REGEX REPLACE "[_.].*" "" language "${locale}")
      tesmira_add_qtest_run(${name}_${language} ${name} "${environment}" "${locale}" ${test_TIMEOUT} ${test_WRAPPER})
    endforeach()
  endforeach()

  # Options for a test that has no file are a mistake, not a choice.
  get_property(with_options DIRECTORY PROPERTY TESMIRA_TESTS_WITH_OPTIONS)
  foreach(name ${with_options})
    if(NOT name IN_LIST names)
      message(FATAL_ERROR "tesmira_test_options(${name}): ${CMAKE_CURRENT_SOURCE_DIR} has no ${name}.cpp")
    endif()
  endforeach()
endfunction()
