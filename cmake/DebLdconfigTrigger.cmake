# Run by cpack once it has built the Debian packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package with libraries in /usr/lib a postinst and a postrm
# whose only work is to call ldconfig. A postrm keeps a removed package in
# dpkg's state "config-files" until it is purged, though it holds no
# configuration; so the packages ask for dpkg's ldconfig trigger instead, as
# Debian's own library packages do, and carry no maintainer scripts. A
# script that does more than call ldconfig is kept as it is.
find_program(DPKG_DEB dpkg-deb REQUIRED)

# True when `file` holds nothing but CPack's call of ldconfig.
function(only_calls_ldconfig file result)
  file(STRINGS ${file} lines)
  set(${result} FALSE PARENT_SCOPE)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|)$")
      return()
    endif()
  endforeach()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(replaced FALSE)
  foreach(script postinst postrm)
    set(file ${tree}/DEBIAN/${script})
    if(EXISTS ${file})
      only_calls_ldconfig(${file} ldconfig_only)
      if(ldconfig_only)
        file(REMOVE ${file})
        set(replaced TRUE)
      endif()
    endif()
  endforeach()
  if(replaced)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -b ${tree} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
