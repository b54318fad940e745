/* The C interface from a C11 program: a buffer through a container in
 * memory and back, with the component's result codes. */
#include <quarnel/quarnel_c.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  static const char text[] = "notes worth keeping";
  quarnel_t* q = quarnel_new();
  if (q == NULL || quarnel_set_key(q, "correct horse", 13) != QUARNEL_OK) return 1;

  uint8_t* container = NULL;
  size_t container_size = 0;
  int32_t r = quarnel_encrypt_bytes(q, text, strlen(text), "notes.txt", &container, &container_size);
  printf("encrypt: %s, %zu bytes, plain crc %08x\n", quarnel_result_message(r), container_size,
         (unsigned)quarnel_plain_crc(q));

  uint8_t* plain = NULL;
  size_t plain_size = 0;
  if (r == QUARNEL_OK) r = quarnel_decrypt_bytes(q, container, container_size, &plain, &plain_size);
  printf("decrypt: %s, stored name %s\n", quarnel_result_message(r), quarnel_local_name(q));
  const int same = r == QUARNEL_OK && plain_size == strlen(text) && memcmp(plain, text, plain_size) == 0;
  quarnel_release(plain);
  quarnel_release(container);
  quarnel_free(q);
  return same ? 0 : 1;
}
