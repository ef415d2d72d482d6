# tavrix_add_plugin(NAME SOURCES file ...)
#
# A Tavrix plug-in library from its sources: NAME.so without the "lib" prefix, since the
# program loads the plug-in NAME from the file NAME.so; moc run on the sources; and the
# metadata file NAME.json naming the class NAME.clsNAME, which the factory's
#     Q_PLUGIN_METADATA(IID TavrixInterface_iid FILE "NAME.json")
# embeds beside the IID of the contract header it was compiled with.
function(tavrix_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  if(NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavrix_add_plugin(${name} SOURCES file ...) takes the plug-in's name and its sources")
  endif()
  set(metadataDir ${CMAKE_CURRENT_BINARY_DIR}/${name}_metadata)
  file(CONFIGURE OUTPUT ${metadataDir}/${name}.json CONTENT "{ \"ClassName\": \"${name}.cls${name}\" }\n")
  add_library(${name} MODULE ${arg_SOURCES})
  # moc looks for the FILE of Q_PLUGIN_METADATA in the target's include folders.
  target_include_directories(${name} PRIVATE ${metadataDir})
  target_link_libraries(${name} PRIVATE Tavrix::SDK)
  set_target_properties(${name} PROPERTIES AUTOMOC ON PREFIX "")
endfunction()
