# morvane_add_library(NAME SOURCES... DEPS...)
# A subsystem library: its public headers are included as "<subsystem>/Header.h" from src/.
function(morvane_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# morvane_add_test(NAME SOURCES... DEPS... LABELS...)
# One GoogleTest executable registered with ctest. Tests labelled "gl" need an X display with OpenGL,
# "audio" a PulseAudio server; the README's test command provides both.
function(morvane_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        MORVANE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        MORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# morvane_link_into_executables(DIR LIBRARY)
# Links LIBRARY into every executable defined in DIR and the directories below it.
function(morvane_link_into_executables dir library)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE ${library})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        morvane_link_into_executables(${subdirectory} ${library})
    endforeach()
endfunction()
