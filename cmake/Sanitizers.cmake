# VM_SANITIZE=address: AddressSanitizer with UndefinedBehaviorSanitizer (leak
# checking comes with it); VM_SANITIZE=thread: ThreadSanitizer. Every target is
# instrumented, stand-ins and tests included, and any report is fatal.
set(VM_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or empty")

if(VM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VM_SANITIZE must be address, thread or empty, not '${VM_SANITIZE}'")
endif()
