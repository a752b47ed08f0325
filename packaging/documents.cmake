# The documents a Debian package carries: the copyright file, the changelog and a manual page for
# each program. Every page in packaging/man/ (name.section) is installed, so a new program only
# adds its page there.
include(GNUInstallDirs)
set(TUNEWELL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvane-tunewell)

# gzip -n leaves out the name and time, so the same text always gives the same file.
function(tunewell_gzipped source output)
    add_custom_command(OUTPUT ${output}
                       COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${source} ${output}
                       DEPENDS ${source} VERBATIM)
endfunction()

set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
tunewell_gzipped(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${gzipped})
install(FILES ${gzipped} DESTINATION ${TUNEWELL_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${TUNEWELL_DOC_DIR})

file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/*.[1-8])
foreach(page ${man_pages})
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[1-8]$" section ${name})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/packaging/man/${name}.gz)
    tunewell_gzipped(${page} ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    list(APPEND gzipped ${output})
endforeach()
add_custom_target(package_documents ALL DEPENDS ${gzipped})

# Lintian takes a package's overrides from here; scripts/lint-package.sh wants a reason for each.
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quorvane-tunewell)
endif()
