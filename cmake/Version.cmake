# The project version, as a header that every program and window showing it includes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/LivrixVersion.h.in
               ${PROJECT_BINARY_DIR}/generated/LivrixVersion.h @ONLY)
add_library(livrix_version INTERFACE)
target_include_directories(livrix_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
