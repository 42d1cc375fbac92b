// Writes one line per native method, "<java name> <JNI descriptor>", into the file named by
// the first argument; the Java tests hold the Java class to this list.
#include <cstdio>

#include "export_table.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::FILE *out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  for (const auto &e : qbt::exports())
    std::fprintf(out, "%s %s\n", e.java_name.c_str(), qbt::descriptor(e).c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
