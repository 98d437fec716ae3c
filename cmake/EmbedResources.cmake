# colvane_embed_resources(<target> <dir> <table>)
# Every file <dir>/<name>.<type> becomes a byte array listed in the table
# Platform::System::<table> under its name (the file name without the last
# extension) and its type (the last extension). Lookup ignores case.
function(colvane_embed_resources target dir table)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(sources)
  set(entries "")
  set(index 0)
  foreach(rel IN LISTS files)
    if(rel MATCHES "CMakeLists.txt$" OR rel MATCHES "(^|/)\\.")
      continue()
    endif()
    get_filename_component(name ${rel} NAME_WLE)
    get_filename_component(type_dir ${rel} LAST_EXT)
    string(SUBSTRING "${type_dir}" 1 -1 type_dir)
    set(out ${gen_dir}/${table}_${index}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${dir}/${rel} -DOUT=${out} -DSYMBOL=${table}_${index}
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${dir}/${rel} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      COMMENT "Embedding ${rel}" VERBATIM)
    list(APPEND sources ${out})
    string(APPEND entries "extern const unsigned char ${table}_${index}[]; extern const unsigned long ${table}_${index}_size;\n")
    set(row_${index} "{\"${name}\", \"${type_dir}\", ${table}_${index}, ${table}_${index}_size}")
    math(EXPR index "${index} + 1")
  endforeach()
  set(rows "")
  math(EXPR last "${index} - 1")
  if(index GREATER 0)
    foreach(i RANGE ${last})
      string(APPEND rows "  ${row_${i}},\n")
    endforeach()
  endif()
  set(index_file ${gen_dir}/${table}_index.cpp)
  file(CONFIGURE OUTPUT ${index_file} CONTENT
"// Generated: table of embedded resources.
#include \"Platform/System/EmbeddedTable.h\"
${entries}
namespace Platform::System {
extern const EmbeddedResource ${table}[];
const EmbeddedResource ${table}[] = {
${rows}  {nullptr, nullptr, nullptr, 0}
};
}
")
  target_sources(${target} PRIVATE ${sources} ${index_file})
endfunction()
