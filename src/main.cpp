// sigtable: reads a structure file of chips and pins and writes its signature table.
#include "chipfile.h"
#include "function.h"
#include "sigtable.h"

#include <array>
#include <cstdio>

int main() {
  chip *root = nullptr;
  std::array<char, FILENAME_SIZE> filename{};
  FILE *fp = openfile(filename.data(), 63, "r");
  if (fp == nullptr) {
    return 0;
  }
  readfault fault = READ_OK;
  root = creatstructure(root, fp, &fault);
  int status = 0;
  if (fault == READ_ERROR) {
    std::printf("Error: cannot read file - %s\n", filename.data());
    status = 1;
  } else if (fault == READ_NOMEMORY) {
    std::puts("Error: not enough memory to read the structure file.");
    status = 1;
  } else {
    status = creatsigtable(root, fp);
  }
  std::fclose(fp);
  releasestructure(root);
  return status;
}
