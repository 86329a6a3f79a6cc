# The hardening Debian gives the programs it builds (dpkg-buildflags with hardening=+all):
# overflow-checked copies and formats (_FORTIFY_SOURCE=2), a stack protector in every function
# with a local array or address taken, format strings that cannot come from data, relocation
# tables made read-only after start (-z relro) with every symbol bound at start (-z now), and a
# position-independent program, so that the system can place it at a random address.
#
# Only the builds users run get it. The sanitizer build checks far more than these protections
# would, _FORTIFY_SOURCE needs an optimising compiler and works against AddressSanitizer's checks,
# and binding every symbol at start would slow the start of each of the many test programs; the
# fuzz build stays as libFuzzer wants it.
include_guard(GLOBAL)
include(CheckPIESupported)
check_pie_supported()

function(dorvask_harden target)
    if(DORVASK_FUZZ OR DORVASK_SANITIZE)
        return()
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE
        -fstack-protector-strong -Wformat -Werror=format-security)
    target_compile_definitions(${target} PRIVATE
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY"
       OR type STREQUAL "MODULE_LIBRARY")
        target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
endfunction()
