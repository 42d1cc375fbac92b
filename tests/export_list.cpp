// Writes the native methods of the export table into two files: the first gets one line per
// method, "<java name> <JNI descriptor>", against which the Java tests hold the Java class;
// the second one symbol per line, against which the symbol check holds the library.
#include <cstdio>

#include "export_table.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  std::FILE *list = std::fopen(argv[1], "w");
  std::FILE *symbols = std::fopen(argv[2], "w");
  if (list == nullptr || symbols == nullptr) return 1;
  for (const auto &e : qbt::exports()) {
    std::fprintf(list, "%s %s\n", e.java_name.c_str(), qbt::descriptor(e).c_str());
    std::fprintf(symbols, "%s\n", e.symbol.c_str());
  }
  const bool closed = std::fclose(list) == 0;
  return std::fclose(symbols) == 0 && closed ? 0 : 1;
}
