#include "tls/refusal.h"

namespace vexo::testing {

// OpenSSL's own texts, as curl passes them on.
std::vector<std::string> refusalTexts(Refusal reason) {
  switch (reason) {
    case Refusal::Untrusted:
      return {"self-signed certificate", "unable to get local issuer certificate"};
    case Refusal::OtherName:
      return {"no alternative certificate subject name matches"};
    case Refusal::Expired:
      return {"certificate has expired"};
  }
  return {};
}

}  // namespace vexo::testing
