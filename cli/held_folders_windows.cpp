#include <windows.h>

#include <system_error>
#include <utility>

#include "cli/held_folders.h"

namespace quarnel::cli {
namespace {

std::string reason(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

}  // namespace

HeldFolders::~HeldFolders() {
  for (void* h : held_) ::CloseHandle(static_cast<HANDLE>(h));
}

HeldFolders::HeldFolders(HeldFolders&& other) noexcept : held_(std::move(other.held_)) {
  other.held_.clear();
}

HeldFolders& HeldFolders::operator=(HeldFolders&& other) noexcept {
  if (this != &other) {
    for (void* h : held_) ::CloseHandle(static_cast<HANDLE>(h));
    held_ = std::move(other.held_);
    other.held_.clear();
  }
  return *this;
}

bool HeldFolders::hold(const std::string& folder, bool named, std::string& why) {
  // Read and write sharing only: while it is held, nobody can rename or
  // remove it, nor put a junction in its place. A folder below a named one
  // is opened as itself, a reparse point not followed, and refused if it is one.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (named ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Opened for listing: an open for its attributes alone would take no part
  // in sharing, and pin nothing.
  const HANDLE h = ::CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    why = error == ERROR_SHARING_VIOLATION ? "it is being renamed or removed; not walked"
          : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
              ? "it is gone since the walk listed it"
              : "cannot read the folder: " + reason(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    why = "cannot read the folder: " + reason(::GetLastError());
    ::CloseHandle(h);
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (!named && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    why = "it was replaced by a link since the walk listed it; not followed";
    ::CloseHandle(h);
    return false;
  }
  held_.push_back(h);
  return true;
}

HeldInput::~HeldInput() {
  release();
}

void HeldInput::release() {
  if (held_ != nullptr) ::CloseHandle(static_cast<HANDLE>(held_));
  held_ = nullptr;
}

bool HeldInput::hold(const std::string& path, std::string& why) {
  // Read sharing alone: the operation opens it for reading too, and nobody
  // can write, rename or remove it meanwhile.
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
              ? "it is gone since the walk listed it"
              : "cannot open or read the input: " + reason(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    why = "cannot open or read the input: " + reason(::GetLastError());
    ::CloseHandle(h);
    return false;
  }
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    why = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
              ? "it was replaced by a link since the walk listed it; not followed"
              : "it is no longer a regular file (a folder took its place); not read";
    ::CloseHandle(h);
    return false;
  }
  held_ = h;
  return true;
}

bool link_beyond_listing(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace quarnel::cli
