if(QM_SANITIZE STREQUAL "address,undefined")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QM_SANITIZE STREQUAL "thread")
  # Crypto++'s headers fence their lazy singletons with atomic_thread_fence, which the thread
  # sanitizer cannot follow; GCC warns in every file that includes them.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_link_options(-fsanitize=thread)
elseif(QM_SANITIZE STREQUAL "fuzzer")
  # Library code is instrumented for coverage; only fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT QM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown QM_SANITIZE value '${QM_SANITIZE}'")
endif()
