#include "netinfo/server_cert.h"

// curl's header brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <windows.h>

#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/win_util_windows.h"
#include "netinfo/address.h"

// Schannel is asked by curl to validate the server's certificate itself,
// but not every implementation of it does (Wine's accepts any
// certificate). So the program builds the chain with the system's own
// engine and applies the SSL policy to it before any request goes out.
namespace vexo::netinfo {
namespace {

struct CertificateDeleter {
  void operator()(const CERT_CONTEXT* certificate) const {
    ::CertFreeCertificateContext(certificate);
  }
};
struct ChainDeleter {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { ::CertFreeCertificateChain(chain); }
};
struct LocalDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

using CertificatePtr = std::unique_ptr<const CERT_CONTEXT, CertificateDeleter>;
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

std::string hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

Error refused(std::string_view why) {
  return Error::make(textf("server certificate refused: %s", why));
}

Error refusedFor(DWORD code) {
  std::string_view why;
  switch (code) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
      why = "it chains to a root that is not trusted";
      break;
    case static_cast<DWORD>(CERT_E_CHAINING):
      why = "it does not chain to a trusted root";
      break;
    case static_cast<DWORD>(CERT_E_EXPIRED):
      why = "it has expired or is not yet valid";
      break;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      why = "it is for another name";
      break;
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
      why = "it is not meant for a server";
      break;
    case static_cast<DWORD>(CERT_E_REVOKED):
      why = "it has been revoked";
      break;
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
      why = "a signature in its chain is not valid";
      break;
    default:
      return refused(textf("%s (%s)", win::errorText(code), hex(code)));
  }
  return refused(textf("%s (%s)", why, hex(code)));
}

// The same reasons for errors of the chain itself, which the policy may
// leave unreported.
Error refusedForChain(DWORD status) {
  if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) return refusedFor(CERT_E_UNTRUSTEDROOT);
  if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return refusedFor(CERT_E_CHAINING);
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return refusedFor(CERT_E_EXPIRED);
  if (status & CERT_TRUST_IS_REVOKED) return refusedFor(CERT_E_REVOKED);
  if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return refusedFor(TRUST_E_CERT_SIGNATURE);
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return refusedFor(CERT_E_WRONG_USAGE);
  return refused(textf("its chain is not valid (trust status %s)", hex(status)));
}

// The address bytes of a host that is an IP address: IPv4 as it stands,
// IPv6 in the brackets of a URL; none for a name.
std::optional<std::vector<BYTE>> hostAddress(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    auto v6 = parseIpv6(std::string_view(host).substr(1, host.size() - 2));
    if (!v6) return std::nullopt;
    return std::vector<BYTE>(v6->begin(), v6->end());
  }
  if (auto v4 = parseIpv4(host); v4 && host.find(':') == std::string::npos)
    return std::vector<BYTE>(v4->bytes.begin(), v4->bytes.end());
  return std::nullopt;
}

// Whether the certificate's subject alternative names list the address.
// An address is only ever matched there, never in the common name.
bool namesAddress(const CERT_CONTEXT* certificate, std::span<const BYTE> address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (!extension) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size))
    return false;
  std::unique_ptr<void, LocalDeleter> holder(names);
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
        entry.IPAddress.cbData == address.size() &&
        std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0)
      return true;
  }
  return false;
}

}  // namespace

Error checkServerCertificate(void* transfer, const std::string& host) {
  if (host.empty()) return refused("the URL names no host");
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(transfer, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals)
    return refused("the connection has no TLS session to check");
  auto* context = static_cast<CtxtHandle*>(session->internals);

  const CERT_CONTEXT* received = nullptr;
  const SECURITY_STATUS status =
      ::QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received);
  CertificatePtr certificate(received);
  if (status != SEC_E_OK || !certificate)
    return refused(textf("the server sent none (%s)", hex(static_cast<DWORD>(status))));

  // The chain may use the intermediate certificates the server sent along,
  // which Schannel keeps in the certificate's store.
  LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
  const CERT_CHAIN_CONTEXT* built = nullptr;
  if (!::CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore,
                                 &chainPara, 0, nullptr, &built))
    return refused(textf("no chain could be built (%s)", win::errorText(::GetLastError())));
  ChainPtr chain(built);

  // A name is left to the policy; an address is matched below, because
  // not every version of the policy matches addresses.
  const std::optional<std::vector<BYTE>> address = hostAddress(host);
  const std::wstring serverName = win::widen(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA sslPara{};
  sslPara.cbSize = sizeof sslPara;
  sslPara.dwAuthType = AUTHTYPE_SERVER;
  sslPara.pwszServerName = address ? nullptr : const_cast<wchar_t*>(serverName.c_str());
  CERT_CHAIN_POLICY_PARA policyPara{};
  policyPara.cbSize = sizeof policyPara;
  policyPara.pvExtraPolicyPara = &sslPara;
  CERT_CHAIN_POLICY_STATUS policyStatus{};
  policyStatus.cbSize = sizeof policyStatus;
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara,
                                          &policyStatus))
    return refused(textf("the policy check failed (%s)", win::errorText(::GetLastError())));
  if (policyStatus.dwError != 0) return refusedFor(policyStatus.dwError);

  // Not every policy reports every fault of the chain (Wine's passes a
  // chain whose issuer was never found), so the chain's own status must be
  // clean as well. Revocation is not asked for here, so its unknown state
  // is no fault; nor is a validity period that sticks out of the issuer's.
  constexpr DWORD kNoFault = CERT_TRUST_IS_NOT_TIME_NESTED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                             CERT_TRUST_IS_OFFLINE_REVOCATION;
  if (const DWORD faults = chain->TrustStatus.dwErrorStatus & ~kNoFault)
    return refusedForChain(faults);

  if (address && !namesAddress(certificate.get(), *address)) return refusedFor(CERT_E_CN_NO_MATCH);
  return {};
}

}  // namespace vexo::netinfo
