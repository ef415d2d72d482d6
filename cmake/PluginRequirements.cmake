# A bundled plug-in must run in any program that speaks the contract: it may link Qt, the
# header-only contract, and the libraries of its own parts listed after the target, nothing of
# the core.
function(plugin_require_qt_only target)
  set(own ${ARGN})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(library IN LISTS libraries interface)
    # A static library's private links reach its users as $<LINK_ONLY:...>.
    if(library MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(library ${CMAKE_MATCH_1})
    endif()
    if(NOT library OR library MATCHES "^Qt6::")
      continue()
    elseif(library STREQUAL "Tavrix::SDK")
      plugin_require_qt_only(tavrix_sdk ${own})
    elseif(library STREQUAL "tavrix_sdk" OR library IN_LIST own)
      plugin_require_qt_only(${library} ${own})
    else()
      message(FATAL_ERROR "${target} links ${library}; a bundled plug-in may link only Qt, tavrix_sdk and ${own}")
    endif()
  endforeach()
endfunction()
