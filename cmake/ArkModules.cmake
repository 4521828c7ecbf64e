# Helpers that keep every subsystem folder's CMakeLists.txt to a few lines.

# ark_core_module(NAME [DEPS target...]): the folder's *.cpp (not gui/) become
# the static library ark_NAME, a part of arkcore. Core modules link no Qt.
function(ark_core_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(ark_${name} STATIC ${sources})
    target_include_directories(ark_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ark_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    set_property(GLOBAL APPEND PROPERTY ARK_CORE_MODULES ark_${name})
endfunction()

# ark_test(NAME SOURCES... [LIBS target...] [LABELS label...]): one GoogleTest
# program, every test registered with CTest. Tests run with the program folder
# at hand. LABELS (default unit) sort the tests for `ctest -L`:
#   unit       fast, no simulator or display: `ctest -L unit` runs in seconds
#   net        talks to the printer simulator over loopback sockets
#   gui        Qt widgets (offscreen) or a real X server
#   slow       single tests of several seconds
#   threads    runs worker threads, notification queues or cancels: the
#              ThreadSanitizer run of ./ark check
#   packaging  the Debian package and install rules
function(ark_test name)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        ARK_PROGRAM_DIR="${ARK_PROGRAM_DIR}"
        ARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Every test process runs in folders of its own (see the script).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                          ${PROJECT_SOURCE_DIR}/tests/support/isolated-run)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
    # The labels are set after discovery: a list does not pass through the
    # discovery's PROPERTIES intact.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file} "if(${name}_TESTS)\n"
         "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    # ark_tests_LABEL builds the programs of one label and what they run,
    # so a sanitizer run over one label builds no more than it needs.
    foreach(label IN LISTS ARG_LABELS)
        if(NOT TARGET ark_tests_${label})
            add_custom_target(ark_tests_${label})
        endif()
        add_dependencies(ark_tests_${label} ${name})
    endforeach()
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt.
function(ark_add_subfolders)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
