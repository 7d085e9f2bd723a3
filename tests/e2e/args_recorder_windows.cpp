// A stand-in for vexo.exe beside the console companion in its end-to-end
// test: a window program that waits until the test creates "go" in its
// folder, then writes its working folder and its arguments, as the system
// splits them, to "args.txt" there (UTF-8, each ended by a zero byte).
#include <windows.h>

#include <shellapi.h>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L'\\') + 1);

  // The companion must have returned before this program goes on; the
  // test lets it go only then. A test gone wrong leaves after a minute.
  for (int i = 0;
       i < 600 && ::GetFileAttributesW((folder + L"go").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    ::Sleep(100);

  std::string record;
  wchar_t cwd[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, cwd);
  record += utf8(cwd);
  record += '\0';
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; args && i < count; ++i) {
    record += utf8(args[i]);
    record += '\0';
  }
  // Written under another name first, so the test never reads half of it.
  std::wstring partial = folder + L"args.partial";
  HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  ::CloseHandle(file);
  return ::MoveFileW(partial.c_str(), (folder + L"args.txt").c_str()) ? 0 : 1;
}
