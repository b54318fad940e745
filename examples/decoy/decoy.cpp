// Builds only if no public header of the library reaches the application's
// own platform/clock.h or cipher/quarnel.h.
#include <quarnel/quarnel.h>

int main() {
  TQuarnel cipher;
  char text[] = "eight by";
  cipher.EncryptBlock(text, 8);
  cipher.DecryptBlock(text, 8);
  return text[0] == 'e' && quarnel::result_message(quarnel::WrongKey)[0] != '\0' ? 0 : 1;
}
