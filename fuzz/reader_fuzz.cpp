// Arbitrary bytes as a container: DecryptFile under a fixed key, to a named
// output and to the name the container records, and OriginalFileName.
// Besides what the sanitizers catch, it traps when an operation leaves the
// component holding a file or a buffer, returns a code outside the table,
// or leaves an output behind after a result that must leave none.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/fuzz_key.h"
#include "testkit/fuzz_support.h"
#include "testkit/inspector.h"

namespace fs = std::filesystem;
using quarnel::testkit::check;

namespace {

const fs::path& work_folder() {
  return quarnel::testkit::work_folder();
}

void empty_folder_but(const fs::path& keep) {
  for (const auto& e : fs::directory_iterator(work_folder()))
    if (e.path() != keep) fs::remove_all(e.path());
}

// A file decryption that replaces its output ends with a code from 0 to 14;
// 15 only comes with ReplaceExisting false. A stored name of 256 bytes,
// longer than most folders allow, ends in 2.
bool in_file_result_table(std::int32_t r) {
  return r >= quarnel::Ok && r <= quarnel::OutOfMemory;
}

bool leaves_output(std::int32_t r) {
  return r == quarnel::Ok || r == quarnel::PlainChecksumMismatch || r == quarnel::CipherChecksumMismatch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path in = work_folder() / "input.qrn";
  const fs::path out = work_folder() / "output";
  empty_folder_but(in);
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  TQuarnel q;
  q.Key(quarnel::testkit::kKey);
  const std::string name = q.OriginalFileName(in.string());
  check(name.size() <= 256 && QuarnelInspector::idle(q));

  const std::int32_t named = q.DecryptFile(in.string(), out.string());
  check(in_file_result_table(named) && QuarnelInspector::idle(q));
  check(fs::exists(out) == leaves_output(named));
  empty_folder_but(in);

  TQuarnel r;
  r.Key(quarnel::testkit::kKey);
  const std::int32_t stored = r.DecryptFile(in.string(), "");
  check(in_file_result_table(stored) && QuarnelInspector::idle(r));
  // Whatever the stored name says, the output stays in the container's folder.
  if (leaves_output(stored) && !r.OutputFileName().empty())
    check(fs::path(r.OutputFileName()).parent_path() == work_folder());
  return 0;
}
