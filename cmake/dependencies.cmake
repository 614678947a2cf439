# Finding what the build needs, with the Debian package to install named in every failure.

# A package the library cannot be built without: find_package(NAME VERSION CONFIG), or a
# fatal error naming DEBIAN_PACKAGE.
macro(qx_require_package name version debian_package)
  find_package(${name} ${version} CONFIG QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "qx needs ${name} ${version} or later: apt-get install ${debian_package}")
  endif()
endmacro()

# A part of the build that needs package NAME (found with find_package(NAME)) and its imported
# TARGET: VARIABLE holds ON, OFF or AUTO. ON requires them (a fatal error names the Debian
# packages that give them), AUTO builds the part when they are there and says in one line when
# they are not. On return VARIABLE is ON or OFF in this scope.
macro(qx_optional_part variable what name target)
  if(${variable} STREQUAL "AUTO" OR ${variable})
    string(JOIN " " _qx_packages ${ARGN})
    find_package(${name} QUIET)
    if(${name}_FOUND AND TARGET ${target})
      set(${variable} ON)
    elseif(${variable} STREQUAL "AUTO")
      message(STATUS "qx: ${what} not built: ${target} not found (apt-get install ${_qx_packages})")
      set(${variable} OFF)
    else()
      message(FATAL_ERROR "${variable} is ON but ${target} is not installed: apt-get install ${_qx_packages}")
    endif()
  else()
    set(${variable} OFF)
  endif()
endmacro()
