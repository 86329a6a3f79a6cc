# Helpers shared by every library, executable and test of the tree.
include(DorvaskHardening)

# Compiler flags every target of ours gets.
# Tests may build texts from plain literals; the program itself may not.
function(dorvask_configure_target target)
    cmake_parse_arguments(ARG "TEST_CODE" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(DORVASK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(DORVASK_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(DORVASK_FUZZ)
        target_compile_options(${target} PRIVATE
            -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    dorvask_harden(${target})
    target_compile_definitions(${target} PRIVATE QT_DISABLE_DEPRECATED_BEFORE=0x060400)
    if(NOT ARG_TEST_CODE)
        target_compile_definitions(${target} PRIVATE
            QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
    endif()
endfunction()

# One library per folder of src/ (shared in the dev preset): dorvask_<name>, built from every
# source file in the folder. Sources are globbed so that adding a file needs
# no edit here; CONFIGURE_DEPENDS makes the build notice new files.
# UNITY compiles the library's sources in batches (see CONTRIBUTING.md); a library takes it
# once the file-local names of its sources are unique across the library.
#   dorvask_add_library(<name> [UNITY] [EXCLUDE files...] [DEPENDS targets...])
function(dorvask_add_library name)
    cmake_parse_arguments(ARG "UNITY" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    set(target dorvask_${name})
    add_library(${target} ${sources})
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
    if(DORVASK_UNITY_BUILD AND ARG_UNITY)
        # Small batches: a touched file recompiles only its few neighbours.
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # GCC takes an included source for a header and warns when a type of ours holds a
        # file-local one; in a batch that is every source but the first, and never a fault.
        target_compile_options(${target} PRIVATE
            $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    dorvask_configure_target(${target})
endfunction()

# One QtTest executable per tests/<folder>/tst_*.cpp, registered with CTest
# and labelled by the folder.
#   dorvask_add_tests(LABEL <label> LIBRARIES targets...)
function(dorvask_add_tests)
    cmake_parse_arguments(ARG "" "LABEL" "LIBRARIES" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    foreach(source IN LISTS test_sources)
        get_filename_component(test_name "${source}" NAME_WE)
        add_executable(${test_name} "${source}")
        set_target_properties(${test_name} PROPERTIES AUTOMOC ON AUTORCC ON)
        target_link_libraries(${test_name} PRIVATE dorvask_testsupport ${ARG_LIBRARIES} Qt6::Test)
        dorvask_configure_target(${test_name} TEST_CODE)
        add_test(NAME ${ARG_LABEL}/${test_name} COMMAND ${test_name})
        set_tests_properties(${ARG_LABEL}/${test_name} PROPERTIES
            LABELS ${ARG_LABEL}
            TIMEOUT 300
            ENVIRONMENT "${DORVASK_TEST_ENVIRONMENT}")
    endforeach()
endfunction()
