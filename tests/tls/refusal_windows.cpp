#include "tls/refusal.h"

namespace vexo::testing {

// Windows's own Schannel refuses during the handshake, and curl names its
// status; where Schannel lets the certificate through (Wine), the
// program's own check refuses it in its words.
std::vector<std::string> refusalTexts(Refusal reason) {
  switch (reason) {
    case Refusal::Untrusted:
      return {"SEC_E_UNTRUSTED_ROOT", "chains to a root that is not trusted",
              "does not chain to a trusted root"};
    case Refusal::OtherName:
      return {"SEC_E_WRONG_PRINCIPAL", "is for another name"};
    case Refusal::Expired:
      return {"SEC_E_CERT_EXPIRED", "has expired"};
  }
  return {};
}

}  // namespace vexo::testing
