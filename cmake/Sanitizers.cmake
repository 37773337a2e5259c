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
