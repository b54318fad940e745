// Written against the public interface alone, as an embedding application
// would; it fails to build if a declared member changes shape.
#include <cstdio>
#include <cstring>

#include <quarnel/quarnel.h>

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
  std::printf("weak key: %s\n", cipher->WeakKey() ? "yes" : "no");
  return ok ? 0 : 1;
}
