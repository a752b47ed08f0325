# Debian's hardening flags from dpkg-buildflags (fortify, stack protector, format checks, relro
# and now) for every optimised build that is not sanitized, so that the build the tests run is
# the one the package ships (fortify needs the optimiser). Optimisation and debug information
# stay the build type's, and file names are not mapped, so that checkouts keep sharing the
# compiler cache.
find_program(TUNEWELL_DPKG_BUILDFLAGS dpkg-buildflags)
if(TUNEWELL_DPKG_BUILDFLAGS AND NOT TUNEWELL_SANITIZE)
    set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all reproducible=-fixfilepath,-fixdebugpath")
    set(ENV{DEB_CXXFLAGS_MAINT_STRIP} "-g -O2")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${TUNEWELL_DPKG_BUILDFLAGS} --get ${kind}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        if(kind STREQUAL LDFLAGS)
            add_link_options(${flags})
        else()
            add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flags}>")
        endif()
    endforeach()
endif()
