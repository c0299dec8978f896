# Warnings for our own targets, and sanitizers for every target so that the
# libraries the program loads at run time are instrumented too.

function(brelvin_target_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
        -Wformat=2 -Wimplicit-fallthrough -Wnull-dereference -Wcast-align
        -Wconversion -Wsign-conversion)
    if(BRELVIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(BRELVIN_SANITIZE)
    set(_brelvin_sanitize_flags
        -fsanitize=${BRELVIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_brelvin_sanitize_flags})
    add_link_options(-fsanitize=${BRELVIN_SANITIZE})
endif()
