# Precompiled headers: most of a file's compile time here is spent reading
# the same Qt, QCoro and test framework headers. Each kind of target gets one
# header set (cmake/pch/<set>.h); targets that compile with the same flags as
# another reuse its precompiled header instead of building their own.
option(VESK_PCH "Precompile the headers every file includes" ON)
option(VESK_UNITY "Compile each test folder's files in batches" ON)

# vesk_precompile(<target> <set>) or vesk_precompile(<target> REUSE <other>)
function(vesk_precompile target mode)
  if(NOT VESK_PCH)
    return()
  endif()
  if(mode STREQUAL "REUSE")
    target_precompile_headers(${target} REUSE_FROM ${ARGV2})
  else()
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${mode}.h>")
  endif()
endfunction()
