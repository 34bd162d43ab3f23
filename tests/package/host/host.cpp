// A tiny host built against the installed package: records a Q-factor scan through the
// plug-in, asks it for the entry's descriptor and keeps an index of its own.
#include <cstdio>
#include <string>

#include "circuit/circuit.h"
#include "dataindex/dataindexbx.h"
#include "host/data_index.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host PREFIX\n");
    return 2;
  }
  const std::string prefix = argv[1];
  CreateDataIndexUser_QScout(nullptr, prefix.c_str());
  char descriptor[256] = "";
  add_index_user_qscout(2801, prefix.c_str(), nullptr, descriptor, sizeof descriptor);
  std::printf("descriptor %s\n", descriptor);
  {
    DataIndex own;
    own.set_prefix((prefix + "-own").c_str());
    own.add_entry(1, "host");
  }
  std::printf("component record %zu bytes\n", sizeof(dibx::Component));
  return descriptor[0] ? 0 : 1;
}
