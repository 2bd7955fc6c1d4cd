# Every project target links kelvaro_options PRIVATE: the warning set and the sanitizers when asked
# for, which are not passed on to whoever links the target, and the include roots. Headers of the
# application are included by their path under src/ ("platform/foundation/Log.h"), so an include
# says which layer it reaches into; the tests', benchmarks' and tools' own headers by their path
# under the project's root ("tests/support/TempEnvironment.h").
add_library(kelvaro_options INTERFACE)
target_include_directories(kelvaro_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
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
# The generated version header, for the targets that include <kelvaro/version.h>.
add_library(kelvaro_version INTERFACE)
target_include_directories(kelvaro_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
