# A build with sanitizers: -DLUMENOOK_SANITIZE=address,undefined (any list -fsanitize= takes).
# Every target is built with them, at -O1: the unit tests then build in reasonable time and memory
# and still find what the sanitizers find at -O2.
set(LUMENOOK_SANITIZE "" CACHE STRING "Sanitizers to build everything with, e.g. address,undefined")

if(LUMENOOK_SANITIZE)
  add_compile_options(-fsanitize=${LUMENOOK_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=${LUMENOOK_SANITIZE})
endif()

# Third-party code we do not change: JUCE's FLAC reader shifts negative samples left, which every
# compiler does arithmetically. Only that check is dropped, and only for the target given.
function(lumenook_sanitize_as_third_party target)
  if(LUMENOOK_SANITIZE MATCHES "undefined|shift")
    target_compile_options(${target} PRIVATE -fno-sanitize=shift-base)
  endif()
endfunction()

# Targets with Boost.Beast in them: one such file took 5 minutes and 4.8 GB to compile at -O1 with
# the sanitizers, 2¾ minutes and 3.3 GB at -O0. They are built at -O0 (where AddressSanitizer misses
# least anyway), one at a time, so that a parallel build stays within the machine's memory.
function(lumenook_sanitize_as_heavy)
  if(NOT LUMENOOK_SANITIZE)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS sanitized_heavy=1)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE -O0)
      set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE sanitized_heavy)
    endif()
  endforeach()
endfunction()
