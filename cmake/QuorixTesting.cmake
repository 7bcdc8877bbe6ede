# One place that registers every test suite. A missing test dependency stops the configure step.
find_package(GTest REQUIRED)

# quorix_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest suite (core layer).
function(quorix_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} quorix_gtest_main GTest::gtest GTest::gmock
                                          quorix_warnings)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# quorix_add_qtest(<name> SOURCES ... LIBS ...): a Qt Test suite (gui layer), run offscreen.
function(quorix_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test quorix_warnings)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# Every <Name>Test.cpp in a folder becomes its own suite named after the file.
function(quorix_add_test_folder kind folder)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*Test.cpp)
    foreach(source IN LISTS sources)
        get_filename_component(stem ${source} NAME_WE)
        if(kind STREQUAL "gtest")
            quorix_add_gtest(${stem} SOURCES ${source} LIBS ${T_LIBS})
        else()
            quorix_add_qtest(${stem} SOURCES ${source} LIBS ${T_LIBS})
        endif()
    endforeach()
endfunction()
