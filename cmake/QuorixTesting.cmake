# One place that registers every test suite. A missing test dependency stops the configure step.
find_package(GTest REQUIRED)

# Qt Test compiles the build folder into every suite, for QFINDTESTDATA alone, which the suites do
# not use (they find their fixtures through QUORIX_FIXTURES). Without it a suite's objects are the
# same in every checkout, and the compiler cache serves a fresh clone what another one compiled.
get_target_property(qt_test_definitions Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
if(qt_test_definitions)
    list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
    set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qt_test_definitions}")
endif()

# What every suite finds in its environment: the offscreen platform, the fixtures folder, the
# device emulator program (QUORIX_EMULATOR; set once the emulator target exists), the
# command-line program (QUORIX_CLI), and a settings folder in the build tree, so that the programs
# the suites start (the calibration history beside the settings) never touch the user's own.
set(QUORIX_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QUORIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
if(QUORIX_TSAN)
    # The first ThreadSanitizer report ends the suite (and any program it started) with a failure.
    # Qt is not instrumented: what its own code reads and writes through malloc, free and memcpy is
    # left out, as its plain loads and stores are; the suppressions name the orders Qt keeps that
    # ThreadSanitizer cannot see.
    string(JOIN ":" tsan_options halt_on_error=1 second_deadlock_stack=1
           ignore_noninstrumented_modules=1
           suppressions=${PROJECT_SOURCE_DIR}/tests/tsan-suppressions.txt)
    list(APPEND QUORIX_TEST_ENVIRONMENT "TSAN_OPTIONS=${tsan_options}")
endif()

# Registers a built suite with CTest, with the environment every suite gets.
function(quorix_register_test name)
    add_test(NAME ${name} COMMAND ${name} ${ARGN})
    set(environment ${QUORIX_TEST_ENVIRONMENT}
        "QUORIX_CRASH_PROBE=$<TARGET_FILE:quorix-crash-probe>")
    add_dependencies(${name} quorix-crash-probe)
    if(TARGET quorix-device-emulator)
        add_dependencies(${name} quorix-device-emulator)
        list(APPEND environment "QUORIX_EMULATOR=$<TARGET_FILE:quorix-device-emulator>")
    endif()
    # The command-line program (QUORIX_CLI), which the Cli* suites run as a child process.
    if(TARGET quorix-spectroscopy-cli)
        list(APPEND environment "QUORIX_CLI=$<TARGET_FILE:quorix-spectroscopy-cli>")
        if(name MATCHES "^Cli")
            add_dependencies(${name} quorix-spectroscopy-cli)
        endif()
    endif()
    # The window program (QUORIX_APP), which AppStartTest starts as a child process.
    if(TARGET quorix-spectroscopy)
        list(APPEND environment "QUORIX_APP=$<TARGET_FILE:quorix-spectroscopy>")
        if(name STREQUAL "AppStartTest")
            add_dependencies(${name} quorix-spectroscopy)
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 180 ENVIRONMENT "${environment}")
endfunction()

# quorix_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest suite (core layer).
function(quorix_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} quorix_gtest_main GTest::gtest GTest::gmock
                                          quorix_warnings)
    quorix_register_test(${name} --gtest_color=no)
endfunction()

# quorix_add_qtest(<name> SOURCES ... LIBS ...): a Qt Test suite (gui layer), run offscreen, with
# a settings store of its own (quorix_qtest_settings).
function(quorix_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test quorix_test_support
                                          quorix_qtest_settings quorix_warnings)
    quorix_register_test(${name})
endfunction()

# Every <Name>Test.cpp in a folder becomes its own suite named after the file, with the folder's
# label (core, e2e, gui) for `ctest -L`. A <Name>SoakTest.cpp is a long run of its own: label
# "soak" and a longer time-out instead. Each label also gets a target, quorix-tests-<label>, that
# builds its suites and the programs they start, and nothing else.
function(quorix_add_test_folder kind folder)
    cmake_parse_arguments(T "" "LABEL" "LIBS" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "quorix_add_test_folder(${folder}): LABEL is missing")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*Test.cpp)
    foreach(source IN LISTS sources)
        get_filename_component(stem ${source} NAME_WE)
        if(kind STREQUAL "gtest")
            quorix_add_gtest(${stem} SOURCES ${source} LIBS ${T_LIBS})
        else()
            quorix_add_qtest(${stem} SOURCES ${source} LIBS ${T_LIBS})
        endif()
        set(label ${T_LABEL})
        if(stem MATCHES "SoakTest$")
            set(label soak)
            set_tests_properties(${stem} PROPERTIES TIMEOUT 300)
        endif()
        set_tests_properties(${stem} PROPERTIES LABELS ${label})
        if(NOT TARGET quorix-tests-${label})
            add_custom_target(quorix-tests-${label})
        endif()
        add_dependencies(quorix-tests-${label} ${stem})
    endforeach()
endfunction()
