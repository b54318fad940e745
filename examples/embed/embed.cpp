// Encrypts a buffer in place and prints the two checksums.
#include <cstdio>
#include <cstring>

#include <quarnel/cipher/quarnel.h>

int main() {
  TQuarnel cipher;
  cipher.Key("correct horse");
  char text[] = "sixteen bytes!!!";
  cipher.EncryptBlock(text, 16);
  std::printf("buffer: plain crc %08x, encrypted crc %08x\n", static_cast<unsigned>(cipher.PlainCRC()),
              static_cast<unsigned>(cipher.EncryptedCRC()));
  cipher.DecryptBlock(text, 16);
  return std::strcmp(text, "sixteen bytes!!!") == 0 ? 0 : 1;
}
