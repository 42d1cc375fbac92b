/* Preloaded into a test process (LD_PRELOAD) that has no other way to reach Z3's global
 * parameters, a JVM: sets Z3's memory limit to QUILTBIND_TEST_Z3_MEMORY_MB mebibytes before
 * the program starts, so that Z3 runs out of memory at a known size. */
#include <stdlib.h>
#include <z3.h>

__attribute__((constructor)) static void limit_z3_memory(void) {
  const char *mb = getenv("QUILTBIND_TEST_Z3_MEMORY_MB");
  if (mb != NULL && *mb != '\0') Z3_global_param_set("memory_max_size", mb);
}
