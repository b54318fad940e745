// The file services on Windows, on the kernel32 file calls. Attribute bits
// are the system's own, so no mapping is needed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/file_services.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"
#include "platform/unfinished_files.h"

namespace quarnel::platform {
namespace {

HANDLE handle_of(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}
FileHandle from_handle(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) failed();
  return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h);
}

}  // namespace

FileHandle open_for_reading(const std::string& name) {
  if (name.empty()) {
    record_system_error(no_such_file_error());
    return kInvalidHandle;
  }
  return from_handle(::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle open_for_writing(const std::string& name) {
  if (name.empty()) return kInvalidHandle;
  return from_handle(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::int32_t read(FileHandle file, void* area, std::int32_t count) {
  auto* p = static_cast<unsigned char*>(area);
  std::int32_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!::ReadFile(handle_of(file), p + done, static_cast<DWORD>(count - done), &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // the writing end has closed: the end of the data
      failed();
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::int32_t>(got);
  }
  return done;
}

bool write(FileHandle file, const void* area, std::int32_t count) {
  const auto* p = static_cast<const unsigned char*>(area);
  std::int32_t done = 0;
  while (done < count) {
    DWORD put = 0;
    if (!::WriteFile(handle_of(file), p + done, static_cast<DWORD>(count - done), &put, nullptr))
      return failed();
    if (put == 0) return false;
    done += static_cast<std::int32_t>(put);
  }
  return true;
}

// WriteFileGather wants unbuffered, page-aligned files; one WriteFile per
// span keeps the same meaning.
bool write_gathered(FileHandle file, const ByteSpan* spans, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto* p = static_cast<const unsigned char*>(spans[i].data);
    std::size_t left = spans[i].count;
    while (left > 0) {
      const auto part = static_cast<std::int32_t>(left < (1u << 30) ? left : (1u << 30));
      if (!write(file, p, part)) return false;
      p += part;
      left -= static_cast<std::size_t>(part);
    }
  }
  return true;
}

bool positioned(FileHandle file) {
  return ::GetFileType(handle_of(file)) == FILE_TYPE_DISK;
}

namespace {

OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return o;
}

}  // namespace

std::int32_t read_at(FileHandle file, void* area, std::int32_t count, std::int64_t offset) {
  auto* p = static_cast<unsigned char*>(area);
  std::int32_t done = 0;
  while (done < count) {
    DWORD got = 0;
    OVERLAPPED o = at_offset(offset + done);
    if (!::ReadFile(handle_of(file), p + done, static_cast<DWORD>(count - done), &got, &o)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;  // at or past the end of the file
      failed();
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::int32_t>(got);
  }
  return done;
}

bool write_gathered_at(FileHandle file, const ByteSpan* spans, std::size_t count, std::int64_t offset) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto* p = static_cast<const unsigned char*>(spans[i].data);
    std::size_t left = spans[i].count;
    while (left > 0) {
      const DWORD part = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
      DWORD put = 0;
      OVERLAPPED o = at_offset(offset);
      if (!::WriteFile(handle_of(file), p, part, &put, &o)) return failed();
      if (put == 0) return false;
      p += put;
      left -= put;
      offset += put;
    }
  }
  return true;
}

std::int64_t size(FileHandle file) {
  // The high part is asked for too, so that an input of 4 GiB or more is not
  // taken for its low 32 bits. All ones in the low part is a size like any
  // other unless the call also reports an error.
  DWORD high = 0;
  ::SetLastError(NO_ERROR);
  const DWORD low = ::GetFileSize(handle_of(file), &high);
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) {
    failed();
    return -1;
  }
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

bool flush(FileHandle file) {
  if (::FlushFileBuffers(handle_of(file))) return true;
  // Consoles and the null device hold nothing back.
  const DWORD e = ::GetLastError();
  return e == ERROR_INVALID_HANDLE || e == ERROR_INVALID_FUNCTION || failed();
}

bool close(FileHandle file) {
  return ::CloseHandle(handle_of(file)) != 0 || failed();
}

std::int32_t attributes(const std::string& name) {
  if (name.empty()) return kNoSuchFile;
  const DWORD a = ::GetFileAttributesA(name.c_str());
  return a == INVALID_FILE_ATTRIBUTES ? kNoSuchFile : static_cast<std::int32_t>(a);
}

bool restore_new_file_attributes(NewFile& f, std::int32_t attrs) {
  const std::string& name = f.name;
  constexpr DWORD kRestorable =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD stored = static_cast<DWORD>(attrs) & kRestorable;
  if (stored == 0) return true;  // "normal": the file stays as it was created
  const DWORD now = ::GetFileAttributesA(name.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return failed();
  // As a file created with these bits: the archive bit the system gave a new
  // file stays.
  return ::SetFileAttributesA(name.c_str(), stored | (now & FILE_ATTRIBUTE_ARCHIVE)) != 0 || failed();
}

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;  // a FILETIME counts 100 ns

FileTime file_time_of(const FILETIME& t) {
  const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return {static_cast<std::int64_t>(ticks / kTicksPerSecond),
          static_cast<std::int32_t>(ticks % kTicksPerSecond * 100)};
}

}  // namespace

bool file_state(FileHandle file, FileState& state) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle_of(file), &info)) return failed();
  state.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  state.modified = file_time_of(info.ftLastWriteTime);
  state.changed = {};
  state.device = info.dwVolumeSerialNumber;
  state.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

bool set_modification_time(FileHandle file, const FileTime& time) {
  if (time.seconds < 0) return false;  // before 1601: no FILETIME holds it
  const std::uint64_t ticks = static_cast<std::uint64_t>(time.seconds) * kTicksPerSecond +
                              static_cast<std::uint64_t>(time.nanoseconds) / 100;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ::SetFileTime(handle_of(file), nullptr, nullptr, &written) != 0;
}

bool same_file(FileHandle file, const std::string& name) {
  if (name.empty()) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!::GetFileInformationByHandle(handle_of(file), &a)) return false;
  const HANDLE other = ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(other, &b) != 0;
  ::CloseHandle(other);
  return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

OutputTarget examine_output(const std::string& name, bool follow_links) {
  OutputTarget t;
  t.place = name;
  if (name.empty()) return t;
  const DWORD a = ::GetFileAttributesA(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return t;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    t.kind = OutputTarget::Directory;
  } else if ((a & FILE_ATTRIBUTE_DEVICE) != 0) {
    t.kind = follow_links ? OutputTarget::Device : OutputTarget::File;
  } else {
    t.kind = OutputTarget::File;
    t.read_only = (a & FILE_ATTRIBUTE_READONLY) != 0;
  }
  return t;
}

bool output_name_taken(const std::string& name, bool follow_links) {
  return examine_output(name, follow_links).kind == OutputTarget::File;
}

std::size_t longest_name(const std::string&) {
  return MAX_PATH - 5;  // a component, within the classic path limit
}

std::uint32_t permission_bits(FileHandle) {
  return 0777;
}

std::uint32_t creation_mask() {
  return 0;
}

namespace {

// The new file's folder, held open from its creation to its placement
// without delete sharing: nobody can rename or remove it, nor put a
// junction in its place, so the rename that places the file names the
// folder it was made in. An output whose folder cannot be held (no right to
// list it) is placed by its path alone.
void hold_folder(NewFile& f) {
  const std::string folder = f.folder.empty() ? "." : f.folder;
  f.folder_handle = from_handle(::CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

void release_folder(NewFile& f) {
  if (f.folder_handle != kInvalidHandle) ::CloseHandle(handle_of(f.folder_handle));
  f.folder_handle = kInvalidHandle;
}

}  // namespace

// A named file in the output's folder: Windows has no unnamed file that can
// take a name later. It carries the folder's inherited access rights. No
// one else may read or write it while it is open, but it may be deleted:
// an interrupt's removal deletes it while it is open (it waits for its
// pass, or is being written), and it goes as the process closes it.
bool create_new_file(const std::string& folder, NewFile& f) {
  f = NewFile{};
  f.folder = folder;
  // A console event's removal, on a thread of its own, waits for the note.
  if (!begin_naming()) {
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return failed();
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name(folder, static_cast<std::uint64_t>(::GetCurrentProcessId()));
    const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      f.handle = from_handle(h);
      f.unfinished = note_unfinished(name);
      f.name = std::move(name);
      end_naming();
      hold_folder(f);
      return true;
    }
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) break;
  }
  const bool result = failed();
  end_naming();
  return result;
}

std::uint32_t take_group_of(FileHandle, NewFile&, std::uint32_t bits) {
  return bits;
}

void take_owner_of(FileHandle, NewFile&) {}

bool lock_memory(void* area, std::size_t size) {
  return ::VirtualLock(area, size) != 0;
}

void unlock_memory(void* area, std::size_t size) {
  ::VirtualUnlock(area, size);
}

bool seal_new_file(NewFile& f, std::uint32_t) {
  const bool flushed = flush(f.handle);
  const bool closed = close(f.handle);
  f.handle = kInvalidHandle;
  return flushed && closed;
}

void start_writing_out(NewFile&) {}

bool start_sealing(NewFile&, std::uint32_t) {
  return true;
}

bool end_sealing(NewFile& f) {
  return seal_new_file(f, 0);
}

PlaceResult place_new_file(NewFile& f, const std::string& to, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExA(f.name.c_str(), to.c_str(), flags)) {
    const DWORD e = ::GetLastError();
    if (!replace && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)) return PlaceResult::NameTaken;
    failed();
    return PlaceResult::Failed;
  }
  forget_unfinished(f.unfinished);
  f.unfinished = -1;
  f.name.clear();
  release_folder(f);
  return PlaceResult::Placed;
}

void renote_new_file(NewFile& f, const std::string& name) {
  f.name = name;
  // A console event's removal, on a thread of its own, waits for the note.
  if (!begin_naming()) return;
  const int slot = note_unfinished(name);
  if (slot >= 0) {
    forget_unfinished(f.unfinished);
    f.unfinished = slot;
  }
  end_naming();
}

void discard_new_file(NewFile& f) {
  if (f.handle != kInvalidHandle) close(f.handle);
  f.handle = kInvalidHandle;
  if (!f.name.empty()) {
    ::DeleteFileA(f.name.c_str());
    forget_unfinished(f.unfinished);
  }
  f.unfinished = -1;
  f.name.clear();
  release_folder(f);
}

bool remove(const std::string& name) {
  return ::DeleteFileA(name.c_str()) != 0;
}

}  // namespace quarnel::platform
