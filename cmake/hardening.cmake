# Builds the program as Debian's packaging builds its own (dpkg-buildflags with hardening=+all on
# amd64): position-independent, with stack protection, fortified string and memory calls, and
# relocations made read-only and bound at start-up, so the package passes lintian's hardening
# checks. The sanitizer and fuzzing builds are left alone: their own instrumentation of the
# stack and of the libc calls clashes with the protector and with the fortified calls.
option(SPARKREC_HARDENING "Build with Debian's hardening flags (PIE, stack protector, fortify, relro, bindnow)" ON)

if(SPARKREC_HARDENING AND NOT SPARKREC_SANITIZE AND NOT SPARKREC_TSAN AND NOT SPARKREC_FUZZ)
  # -fPIE everywhere, as a default-PIE compiler does; the static libraries go into executables
  # only, so they need not pay for -fPIC's interposable calls.
  add_compile_options(-fPIE)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")

  add_compile_options(-fstack-protector-strong)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fstack-clash-protection SPARKREC_HAS_STACK_CLASH_PROTECTION)
  if(SPARKREC_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    check_cxx_compiler_flag(-fcf-protection SPARKREC_HAS_CF_PROTECTION)
    if(SPARKREC_HAS_CF_PROTECTION)
      add_compile_options(-fcf-protection)
    endif()
  endif()

  # Fortification works only with the optimiser (glibc warns without it). Options come after
  # the user's CXXFLAGS, so -U first: a -D_FORTIFY_SOURCE there would otherwise be redefined.
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
  unset(optimised)

  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
