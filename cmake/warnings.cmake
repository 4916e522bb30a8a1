# Every target of ours calls tolvik_warnings(target).
function(tolvik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(TOLVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
