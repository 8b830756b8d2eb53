# Warnings for every target of ours; third-party headers come in as system headers.
add_library(qm_warnings INTERFACE)
target_compile_options(qm_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QM_WERROR)
  target_compile_options(qm_warnings INTERFACE -Werror)
endif()
# Source paths in location texts are relative to the checkout, whatever machine builds them.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
