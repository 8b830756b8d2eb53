# Warnings for every target of ours; third-party headers come in as system headers.
add_library(qm_warnings INTERFACE)
target_compile_options(qm_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QM_WERROR)
  target_compile_options(qm_warnings INTERFACE -Werror)
endif()
# Source paths in location texts are relative to the checkout, whatever machine builds them.
# A compiler cache with a base folder hands the compiler paths relative to the build folder, so
# that checkouts in different folders share its entries; the first map covers that form. The cache
# leaves these maps out of its key, so a change to them must come with a cleared cache.
file(RELATIVE_PATH QM_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" QM_SOURCE_FROM_BUILD "${QM_SOURCE_FROM_BUILD}")
add_compile_options(-fmacro-prefix-map=${QM_SOURCE_FROM_BUILD}/= -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
