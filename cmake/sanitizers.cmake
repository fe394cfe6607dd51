# The sanitizer flags of the whole tree, set in one place.
#   quovanel_sanitize()                     every target of the calling folder and below
#   quovanel_sanitize(TARGETS a b)          these targets only
#   quovanel_sanitize(FUZZER TARGETS a)     with libFuzzer's driver (clang)
#   quovanel_sanitize(THREAD TARGETS a)     ThreadSanitizer instead
# AddressSanitizer and UndefinedBehaviorSanitizer; every report ends the process with a
# failure (-fno-sanitize-recover=all), so that a test or a fuzz run cannot pass over one.
# ThreadSanitizer's reports end it through TSAN_OPTIONS=halt_on_error=1, set where the
# tests are declared.
function(quovanel_sanitize)
  cmake_parse_arguments(arg "FUZZER;THREAD" "" "TARGETS" ${ARGN})
  set(checks address,undefined)
  if(arg_FUZZER)
    set(checks fuzzer,address,undefined)
  elseif(arg_THREAD)
    set(checks thread)
  endif()
  set(compile_flags -fsanitize=${checks} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(link_flags -fsanitize=${checks})
  if(NOT arg_TARGETS)
    add_compile_options(${compile_flags})
    add_link_options(${link_flags})
  endif()
  foreach(target ${arg_TARGETS})
    target_compile_options(${target} PRIVATE ${compile_flags})
    target_link_options(${target} PRIVATE ${link_flags})
  endforeach()
endfunction()
