#include "tls/refusal.h"

namespace vexo::testing {

// The program's own check words these.
std::vector<std::string> refusalTexts(Refusal reason) {
  switch (reason) {
    case Refusal::Untrusted:
      return {"chains to a root that is not trusted", "does not chain to a trusted root"};
    case Refusal::OtherName:
      return {"is for another name"};
    case Refusal::Expired:
      return {"has expired"};
  }
  return {};
}

}  // namespace vexo::testing
