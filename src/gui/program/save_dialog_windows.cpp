/*
 * Shows the system Save dialog for a request and turns the user's choice into a path and a
 * zero-based file type. ask enters the window thread's COM apartment on first use, creates the
 * dialog, then fills in its types, options, proposed name and starting folder before showing it
 * modally over owner_. ComRef and CoString release the interface pointers and shell strings on
 * every return. A cancel comes back as no choice and no error; any failed step comes back as no
 * choice with the step's name and result.
 */
#include "gui/program/save_dialog_windows.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/win_util_windows.h"

namespace vexo::gui {
namespace {

// Releases a COM interface on every way out.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (ptr_ != nullptr) ptr_->Release();
  }
  T* operator->() const { return ptr_; }
  T* get() const { return ptr_; }
  T** put() { return &ptr_; }
  // The old pointer is overwritten and not released, so put and putVoid are used only on a ComRef
  // that is still empty.
  void** putVoid() { return reinterpret_cast<void**>(&ptr_); }

 private:
  T* ptr_ = nullptr;
};

// Frees a string the shell allocated.
struct CoString {
  CoString() = default;
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { ::CoTaskMemFree(text); }
  PWSTR text = nullptr;
};

Error dialogError(const char* op, HRESULT result) {
  // The HRESULT is handed on with its bits read as unsigned, so 0x80070005 arrives as 2147942405.
  return win::systemError(op, "", static_cast<DWORD>(result));
}

// The user's Documents folder as a shell item; null when the system has
// none (the dialog then starts where it last was).
void documentsFolder(ComRef<IShellItem>& folder) {
  CoString path;
  // On failure folder is left as it was, which for the caller's fresh ComRef means null.
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path.text))) {
    return;
  }
  ::SHCreateItemFromParsingName(path.text, nullptr, IID_IShellItem, folder.putVoid());
}

}  // namespace

WithError<std::optional<SaveChoice>> WindowsSaveDialog::ask(const SaveRequest& request) {
  // Entered before CoCreateInstance, which needs COM on this thread, and kept so that later Saves
  // reuse it.
  if (!apartment_) apartment_.emplace();
  ComRef<IFileSaveDialog> dialog;
  HRESULT result = ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileSaveDialog, dialog.putVoid());
  if (FAILED(result)) return {std::nullopt, dialogError("CoCreateInstance FileSaveDialog", result)};

  // The wide strings must outlive the dialog's use of the filter specs.
  std::vector<std::wstring> captions;
  std::vector<std::wstring> patterns;
  captions.reserve(request.Types.size());
  patterns.reserve(request.Types.size());
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const SaveFileType& type : request.Types) {
    captions.push_back(win::widen(type.Caption));
    patterns.push_back(win::widen(type.Pattern));
    specs.push_back({captions.back().c_str(), patterns.back().c_str()});
  }
  if (!specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // A proposal out of range falls back to the first type: with three types, ProposedType 5
    // selects index 0, passed as 1.
    std::size_t proposed = request.ProposedType < specs.size() ? request.ProposedType : 0;
    dialog->SetFileTypeIndex(static_cast<UINT>(proposed + 1));  // One-based.
    // With a default extension set, the dialog adds the chosen type's
    // extension to a name typed without one.
    dialog->SetDefaultExtension(win::widen(request.Types[proposed].Extension).c_str());
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    // The flags are added to the dialog's current options only when those could be read, so its
    // own defaults are kept.
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOREADONLYRETURN);
  }
  dialog->SetFileName(win::widen(request.ProposedName).c_str());
  ComRef<IShellItem> documents;
  documentsFolder(documents);
  if (documents.get() != nullptr) dialog->SetFolder(documents.get());

  result = dialog->Show(owner_);
  // A cancel by the user is not an error: no choice and no error.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {std::nullopt, {}};
  if (FAILED(result)) return {std::nullopt, dialogError("IFileSaveDialog::Show", result)};

  ComRef<IShellItem> chosen;
  result = dialog->GetResult(chosen.put());
  if (FAILED(result)) return {std::nullopt, dialogError("IFileSaveDialog::GetResult", result)};
  CoString path;
  result = chosen->GetDisplayName(SIGDN_FILESYSPATH, &path.text);
  if (FAILED(result)) return {std::nullopt, dialogError("IShellItem::GetDisplayName", result)};
  // Starts at 1 so that a failed read leaves the first type.
  UINT type = 1;
  dialog->GetFileTypeIndex(&type);
  SaveChoice choice;
  choice.Path = win::narrow(path.text);
  // Mapped back to zero-based, with anything outside 1..size (including an empty type list) giving
  // 0: type 2 of three becomes 1.
  choice.Type = type >= 1 && type <= request.Types.size() ? type - 1 : 0;
  return {choice, {}};
}

}  // namespace vexo::gui
