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

// The calling thread in a single-threaded apartment, without the old OLE 1
// messages, for as long as this lives. A thread already in one stays in it.
class ThreadApartment {
 public:
  ThreadApartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ThreadApartment(const ThreadApartment&) = delete;
  ThreadApartment& operator=(const ThreadApartment&) = delete;
  ~ThreadApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  // In an apartment: this one, or another that the thread entered before
  // (a multi-threaded one serves the answer as well).
  bool entered() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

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
  // A client that asks through IDispatch (scripts, some readers) gets the
  // same answers as one that calls the interface.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument) override {
    if (auto own = invokeOwn(member, flags, parameters, result)) return *own;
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
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    if (auto given = facts(child).value) return text(*given, value);
    return base_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (auto given = facts(child).doDefaultAction) {
      given();
      return S_OK;
    }
    return base_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    if (auto given = facts(child).select) return given(flags) ? S_OK : E_INVALIDARG;
    return base_->accSelect(flags, child);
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
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return base_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return base_->put_accValue(child, value);
  }

 private:
  ~AccessibleOverlay() { base_->Release(); }

  // The members laid over the system's, asked for through IDispatch; none
  // for any other member, which the system's object answers.
  std::optional<HRESULT> invokeOwn(DISPID member, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result) {
    const bool get = (flags & DISPATCH_PROPERTYGET) != 0;
    const bool call = (flags & DISPATCH_METHOD) != 0;
    // The arguments come last first; a child left out is the control.
    const UINT count = parameters != nullptr ? parameters->cArgs : 0;
    auto argument = [&](UINT position, long missing) -> std::optional<long> {
      if (position >= count) return missing;
      VARIANT& given = parameters->rgvarg[count - 1 - position];
      if (V_VT(&given) == VT_EMPTY ||
          (V_VT(&given) == VT_ERROR && V_ERROR(&given) == DISP_E_PARAMNOTFOUND)) {
        return missing;
      }
      VARIANT number;
      ::VariantInit(&number);
      if (FAILED(::VariantChangeType(&number, &given, 0, VT_I4))) return std::nullopt;
      return V_I4(&number);
    };
    auto childAt = [&](UINT position) -> std::optional<VARIANT> {
      const auto which = argument(position, CHILDID_SELF);
      if (!which) return std::nullopt;
      VARIANT child;
      ::VariantInit(&child);
      V_VT(&child) = VT_I4;
      V_I4(&child) = *which;
      return child;
    };
    auto textResult =
        [&](HRESULT (STDMETHODCALLTYPE AccessibleOverlay::*ask)(VARIANT, BSTR*)) -> HRESULT {
      const auto child = childAt(0);
      if (!child) return DISP_E_TYPEMISMATCH;
      BSTR answer = nullptr;
      const HRESULT asked = (this->*ask)(*child, &answer);
      if (FAILED(asked)) return asked;
      if (result == nullptr) {
        ::SysFreeString(answer);
        return asked;
      }
      ::VariantInit(result);
      V_VT(result) = answer != nullptr ? VT_BSTR : VT_EMPTY;
      if (answer != nullptr) V_BSTR(result) = answer;
      return asked;
    };
    auto numberResult =
        [&](HRESULT (STDMETHODCALLTYPE AccessibleOverlay::*ask)(VARIANT, VARIANT*)) -> HRESULT {
      const auto child = childAt(0);
      if (!child) return DISP_E_TYPEMISMATCH;
      VARIANT answer;
      ::VariantInit(&answer);
      const HRESULT asked = (this->*ask)(*child, &answer);
      if (result != nullptr) {
        *result = answer;
      } else {
        ::VariantClear(&answer);
      }
      return asked;
    };
    switch (member) {
      case DISPID_ACC_NAME:
        if (get) return textResult(&AccessibleOverlay::get_accName);
        break;
      case DISPID_ACC_VALUE:
        if (get) return textResult(&AccessibleOverlay::get_accValue);
        break;
      case DISPID_ACC_DEFAULTACTION:
        if (get) return textResult(&AccessibleOverlay::get_accDefaultAction);
        break;
      case DISPID_ACC_ROLE:
        if (get) return numberResult(&AccessibleOverlay::get_accRole);
        break;
      case DISPID_ACC_STATE:
        if (get) return numberResult(&AccessibleOverlay::get_accState);
        break;
      case DISPID_ACC_DODEFAULTACTION:
        if (call) {
          const auto child = childAt(0);
          return child ? accDoDefaultAction(*child) : DISP_E_TYPEMISMATCH;
        }
        break;
      case DISPID_ACC_SELECT:
        if (call) {
          const auto selection = argument(0, 0);
          const auto child = childAt(1);
          return selection && child ? accSelect(*selection, *child) : DISP_E_TYPEMISMATCH;
        }
        break;
      default:
        break;
    }
    return std::nullopt;
  }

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
  // The answer is marshalled, which needs the thread in an apartment. It
  // enters one here rather than at the start, which need not pay for COM.
  thread_local const ThreadApartment apartment;
  if (!apartment.entered()) return std::nullopt;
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
