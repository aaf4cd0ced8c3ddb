# Warning flags gathered once and applied per target.
set(REVORI_WARNINGS -Wall -Wextra -Wpedantic)

function(revori_warnings target)
  target_compile_options(${target} PRIVATE ${REVORI_WARNINGS})
endfunction()
