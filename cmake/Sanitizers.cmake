# VM_SANITIZE=address: AddressSanitizer with UndefinedBehaviorSanitizer (leak
# checking comes with it); VM_SANITIZE=thread: ThreadSanitizer;
# VM_SANITIZE=fuzzer: the libFuzzer build (clang only): every unit instrumented
# for coverage, AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz
# targets add libFuzzer's entry when they link. Every target is instrumented,
# stand-ins and tests included, and any report is fatal.
set(VM_SANITIZE "" CACHE STRING "Sanitizer build: address, thread, fuzzer or empty")

# VM_SANITIZE_FLAGS: what a program built outside this tree (the package's
# consumer test) needs to load the instrumented module.
if(VM_SANITIZE STREQUAL "address")
  set(VM_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VM_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
elseif(VM_SANITIZE STREQUAL "thread")
  set(VM_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${VM_SANITIZE_FLAGS})
  add_link_options(-fsanitize=thread)
elseif(VM_SANITIZE STREQUAL "fuzzer")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VM_SANITIZE=fuzzer needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT VM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VM_SANITIZE must be address, thread, fuzzer or empty, not '${VM_SANITIZE}'")
endif()
