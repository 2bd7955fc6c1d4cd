# Every project target links kelvaro_options: the warning set, the sanitizers when asked for,
# and the generated version header.
add_library(kelvaro_options INTERFACE)
target_compile_options(kelvaro_options INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wformat=2)
if(KELVARO_WARNINGS_AS_ERRORS)
    target_compile_options(kelvaro_options INTERFACE -Werror)
endif()
if(KELVARO_SANITIZE)
    target_compile_options(kelvaro_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(kelvaro_options INTERFACE -fsanitize=address,undefined)
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${PROJECT_BINARY_DIR}/generated/kelvaro/version.h @ONLY)
target_include_directories(kelvaro_options INTERFACE ${PROJECT_BINARY_DIR}/generated)
