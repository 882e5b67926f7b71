// The start-up every widget fuzzer shares: the rounded look comes from the input (its switches set
// rounded_style.enabled), never from the environment the fuzzer was started in.
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("QUILLKIT_ROUNDED");
  return 0;
}
