// The analyser's display of its register.
#include "simulate/register.h"

namespace sigtable::simulate {

std::string shown_signature(signature_register stages) {
  static const char DIGITS[] = "0123456789ACFHPU";
  std::string shown(4, '0');
  for (unsigned k = 0; k < 4; ++k) {
    shown[k] = DIGITS[(static_cast<unsigned>(stages) >> (12U - 4U * k)) & 15U];
  }
  return shown;
}

} // namespace sigtable::simulate
