// Encrypts a buffer in place and a file into a container, and prints the
// two checksums of each.
#include <quarnel/quarnel.h>

#include <cstdio>
#include <cstring>
#include <fstream>

int main() {
  TQuarnel cipher;
  cipher.Key("correct horse");
  char text[] = "sixteen bytes!!!";
  cipher.EncryptBlock(text, 16);
  std::printf("buffer: plain crc %08x, encrypted crc %08x\n", static_cast<unsigned>(cipher.PlainCRC()),
              static_cast<unsigned>(cipher.EncryptedCRC()));
  cipher.DecryptBlock(text, 16);

  std::ofstream("embed-notes.txt") << "notes worth keeping\n";
  const std::int32_t result = cipher.EncryptFile("embed-notes.txt", "embed-notes.qrn");
  std::printf("file: result %d, %d bytes, plain crc %08x, encrypted crc %08x\n", static_cast<int>(result),
              static_cast<int>(cipher.EncryptedFileSize()), static_cast<unsigned>(cipher.PlainCRC()),
              static_cast<unsigned>(cipher.EncryptedCRC()));
  return std::strcmp(text, "sixteen bytes!!!") == 0 && result == 0 ? 0 : 1;
}
