#include "gui/toolkit/accessible_windows.h"

#include <oleacc.h>

#include <utility>

#include "base/win_util_windows.h"

namespace vexo::gui {
namespace {

// The interface's identity from its declaration: the mingw import library
// of oleacc names IID_IAccessible, but the symbol it links is the DLL's
// import entry, not the identity.
const IID kIAccessible = __uuidof(IAccessible);

// The COM and accessibility libraries that the answers need. A system
// where they cannot be loaded gets no answer, and the system's own
// description serves, rather than a process that ends at the first call.
bool accessibilityLibrariesLoad() {
  static const bool loaded = !win::loadSystemLibrary(L"ole32.dll") &&
                             !win::loadSystemLibrary(L"oleaut32.dll") &&
                             !win::loadSystemLibrary(L"oleacc.dll");
  return loaded;
}

// The child a VARIANT names; -1 when it names none.
long childOf(const VARIANT& child) {
  return V_VT(&child) == VT_I4 ? V_I4(&child) : -1;
}

// The system's description of a window with some of its answers replaced.
// Everything not replaced is asked of the system's object.
class AccessibleOverlay final : public IAccessible {
 public:
  AccessibleOverlay(IAccessible* base, AccessibleFactsSource facts)
      : base_(base), facts_(std::move(facts)) {}
  AccessibleOverlay(const AccessibleOverlay&) = delete;
  AccessibleOverlay& operator=(const AccessibleOverlay&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == kIAccessible) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return base_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return base_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return base_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument) override {
    return base_->Invoke(member, id, locale, flags, parameters, result, exception, argument);
  }

  // IAccessible: the answers laid over the system's.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    if (auto given = facts(child).name) return text(*given, name);
    return base_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    if (auto given = facts(child).role) return number(*given, role);
    return base_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    if (auto given = facts(child).state) return number(*given, state);
    return base_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action == nullptr) return E_POINTER;
    if (auto given = facts(child).defaultAction) return text(*given, action);
    return base_->get_accDefaultAction(child, action);
  }

  // IAccessible: the system's answers.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return base_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return base_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return base_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return base_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return base_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return base_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return base_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return base_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return base_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return base_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return base_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return base_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return base_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return base_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return base_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return base_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return base_->put_accValue(child, value);
  }

 private:
  ~AccessibleOverlay() { base_->Release(); }

  AccessibleFacts facts(const VARIANT& child) const {
    const long which = childOf(child);
    return which < 0 ? AccessibleFacts{} : facts_(which);
  }
  static HRESULT text(const std::wstring& given, BSTR* out) {
    *out = ::SysAllocStringLen(given.data(), static_cast<UINT>(given.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT number(long given, VARIANT* out) {
    ::VariantInit(out);
    V_VT(out) = VT_I4;
    V_I4(out) = given;
    return S_OK;
  }

  long references_ = 1;
  IAccessible* base_;
  AccessibleFactsSource facts_;
};

}  // namespace

std::optional<LRESULT> answerGetObject(HWND window, WPARAM wparam, LPARAM lparam,
                                       AccessibleFactsSource facts) {
  if (static_cast<LONG>(lparam) != OBJID_CLIENT) return std::nullopt;
  if (!accessibilityLibrariesLoad()) return std::nullopt;
  IAccessible* base = nullptr;
  if (FAILED(::CreateStdAccessibleObject(window, OBJID_CLIENT, kIAccessible,
                                         reinterpret_cast<void**>(&base))) ||
      base == nullptr) {
    return std::nullopt;
  }
  auto* overlay = new AccessibleOverlay(base, std::move(facts));
  const LRESULT answer = ::LresultFromObject(kIAccessible, wparam, overlay);
  // The answer holds its own reference when it could be made.
  overlay->Release();
  if (FAILED(static_cast<HRESULT>(answer))) return std::nullopt;
  return answer;
}

void announce(DWORD event, HWND window, long child) {
  ::NotifyWinEvent(event, window, OBJID_CLIENT, child);
}

}  // namespace vexo::gui
