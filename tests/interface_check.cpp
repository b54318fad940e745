// Written against the public interface alone, as an embedding application
// would; it fails to build if a declared member changes shape.
#include <quarnel/quarnel.h>

#include <cstdio>
#include <cstring>

int main() {
  TComponent owner;
  auto* cipher = new TQuarnel(&owner);
  TQuarnel standalone(nullptr);
  cipher->Key(std::string("secret"));
  cipher->CBCMode(false);
  cipher->BufferSize(16384);
  const std::string& key = cipher->Key();
  char text[] = "sixteen bytes!!!";
  cipher->EncryptBlock(text, 16);
  const std::int32_t plain_crc = cipher->PlainCRC(), cipher_crc = cipher->EncryptedCRC();
  cipher->DecryptBlock(text, 16);
  const bool ok = std::strcmp(text, "sixteen bytes!!!") == 0 && key == "secret" &&
                  cipher->BufferSize() == 16384 && !cipher->CBCMode() && plain_crc == cipher->PlainCRC() &&
                  cipher_crc == cipher->EncryptedCRC() && cipher->ProgressBar() == nullptr &&
                  standalone.PlainFileSize() == 0 && standalone.EncryptedFileSize() == 0 &&
                  standalone.EncryptionDate() == 0.0 && standalone.OriginalFileName("").empty() &&
                  standalone.DecryptFile("", "") == 1 && standalone.OutputFileName().empty();
  // <quarnel/quarnel.h> alone gives the whole interface: a name of each header.
  quarnel::ContainerInfo info;
  std::uint8_t none[1];
  quarnel::MemorySource empty(none, 0);
  const quarnel::FileSource unopened(quarnel::kInvalidHandle);
  quarnel::wipe(none, sizeof none);
  const bool whole = quarnel::read_container_info("", info) == quarnel::CannotOpenInput &&
                     quarnel::writer_record_offset(0, 1024, 0) == quarnel::kHeaderFixedLength &&
                     quarnel::readable_buffer_size(quarnel::kMinBufferSize) &&
                     quarnel::version().major == QUARNEL_VERSION_MAJOR && quarnel::usable_processors() >= 1 &&
                     quarnel::current_date_time() > 0 && quarnel::local_file_name("a") == "a" &&
                     quarnel::key_search_width() > 0 && quarnel::AttrNormal == 0x80 && empty.Size() == 0 &&
                     unopened.Handle() == quarnel::kInvalidHandle;
  std::printf("weak key: %s, spool folder: \"%s\"\n", cipher->WeakKey() ? "yes" : "no",
              quarnel::spool_folder().c_str());
  return ok && whole ? 0 : 1;
}
