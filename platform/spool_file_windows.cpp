#include <windows.h>

#include <string>

#include "platform/spool_file.h"
#include "platform/system_error.h"

namespace quarnel::platform {

std::string spool_folder() {
  char folder[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof folder, folder);
  if (n == 0 || n > MAX_PATH) return {};
  std::string path(folder, n);
  // Shown without its closing separator, unless it is a drive's root.
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

FileHandle create_spool_file() {
  char folder[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof folder, folder);
  if (n == 0 || n > MAX_PATH) {
    failed();
    return kInvalidHandle;
  }
  char name[MAX_PATH + 1];
  if (::GetTempFileNameA(folder, "qrn", 0, name) == 0) {
    failed();
    return kInvalidHandle;
  }
  // Deleted by the system when the last handle closes, whatever ends the program.
  const HANDLE h = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    failed();
    ::DeleteFileA(name);
    return kInvalidHandle;
  }
  return reinterpret_cast<FileHandle>(h);
}

bool rewind(FileHandle file) {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(reinterpret_cast<HANDLE>(file), zero, nullptr, FILE_BEGIN) != 0 || failed();
}

}  // namespace quarnel::platform
