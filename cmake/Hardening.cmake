# Release binaries get Debian's hardening (what dpkg-buildflags gives with hardening=+all):
# fortified string and memory calls, a stack protector, and a read-only relocation table
# bound at start-up. Sanitizer and fuzz builds keep their own instrumentation instead.
set(TRACELOG_HARDENED OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT TRACELOG_SANITIZE AND NOT TRACELOG_FUZZ)
    set(TRACELOG_HARDENED ON)
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                        -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
        add_compile_options(-fcf-protection)
    endif()
    add_link_options(-Wl,-z,relro -Wl,-z,now)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
endif()
