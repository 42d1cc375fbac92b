/* Stands for a hostile libmathsat.so in the user's working directory: the packaging tests run
 * from a directory holding it, and loading it ends the JVM with exit code 97. */
#include <stdio.h>
#include <unistd.h>

__attribute__((constructor)) static void refuse_to_be_loaded(void) {
  fputs("decoy libmathsat.so from the working directory was loaded\n", stderr);
  _exit(97);
}
