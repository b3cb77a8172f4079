# The project version, as a header that every program and window showing it includes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/LivrixVersion.h.in
               ${CMAKE_BINARY_DIR}/generated/LivrixVersion.h @ONLY)
add_library(livrix_version INTERFACE)
target_include_directories(livrix_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
