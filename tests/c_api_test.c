/* The C interface from C11, as a C program or another language's foreign
 * function interface uses it: every container of the golden manifest
 * through the memory, stream and file forms, the model's containers written
 * again byte for byte, and the handle's refusals of bad arguments. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* setenv, mkdtemp */
#endif
#include <quarnel/quarnel_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "c_check.h"

/* A heap block that the holder frees. A file that cannot be opened gives NULL data, while an empty
   one gives a block with size 0. */
typedef struct {
  uint8_t* data;
  size_t size;
} bytes_t;

/* Reads until fread returns 0, without asking for the file's size first. The caller frees the
   data. */
static bytes_t read_file(const char* path) {
  bytes_t b = {NULL, 0};
  FILE* f = fopen(path, "rb");
  if (f == NULL) return b;
  size_t cap = 4096;
  b.data = malloc(cap);
  for (size_t n; b.data != NULL && (n = fread(b.data + b.size, 1, cap - b.size, f)) > 0;) {
    b.size += n;
    /* Growing as soon as the block is full keeps cap - size above zero; a request for 0 bytes
       would return 0 and look like the end of the file. A file of 4096 bytes thus ends in a block
       of 8192. */
    if (b.size == cap) b.data = realloc(b.data, cap *= 2);
  }
  fclose(f);
  return b;
}

/* Turns pairs of digits into bytes and returns how many: "6b6579" gives the 3 bytes 6b 65 79. A
   lone "-" stands for no bytes, and an odd last digit, a pair that does not parse or a full output
   ends the conversion. */
static size_t from_hex(const char* hex, uint8_t* out, size_t cap) {
  size_t n = 0;
  if (strcmp(hex, "-") == 0) return 0;
  for (; hex[0] != '\0' && hex[1] != '\0' && n < cap; hex += 2) {
    unsigned v;
    if (sscanf(hex, "%2x", &v) != 1) break;
    out[n++] = (uint8_t)v;
  }
  return n;
}

/* The manifest gives a date as the eight bytes of a double, lowest first, so that it compares
   exactly and not through rounded decimals. For example 000000000000f03f becomes the bits
   0x3FF0000000000000, which is 1.0. */
static double date_of(const char* hex) {
  uint8_t b[8] = {0};
  uint64_t bits = 0;
  double d;
  from_hex(hex, b, 8);
  /* Starting at byte 7 puts the last byte of the text into the highest bits, whatever the byte
     order of the machine. */
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
  /* Copying the bits avoids reading an integer through a double pointer, which the language does
     not allow. */
  memcpy(&d, &bits, sizeof d);
  return d;
}

/* One row of tests/data/containers/manifest.txt, up to its explanation. */
typedef struct {
  /* Each size is one more than the width that check_manifest() gives sscanf for the field, leaving
     room for the terminator; change the two together. The key, name and date are hex, so 599
     characters of name hold at most 299 bytes. */
  char file[128], kind[16], key[128], plain[128], name[600], plain_size[16], attrs[16], buffer_size[16],
      mode[8], date[24], crc_plain[16], crc_encrypted[16];
  /* The result that decrypting the container must give, 0 for success. */
  int code;
} row_t;

/* Set by main() before the first check, and read by whatever builds a path to the containers. */
static char data_dir[1024];

static bytes_t data_file(const char* name) {
  /* Holds the longest case: 1023 characters of folder, 12 of "/containers/" and 127 of file name. */
  char path[1400];
  snprintf(path, sizeof path, "%s/containers/%s", data_dir, name);
  return read_file(path);
}

/* A source over bytes in memory that hands out at most `step` bytes a call,
 * and a sink that appends to a growing block. */
typedef struct {
  /* The bytes are borrowed from the caller. `at` counts those already handed out and does not pass
     `size`. */
  const uint8_t* data;
  size_t size, at, step;
} source_t;

/* Gives the least of what is left, what is asked for and `step`, and 0 at the end. With 100 bytes,
   a step of 64 and larger requests, the calls return 64, 36 and then 0. */
static int32_t read_some(void* user, void* area, int32_t count) {
  source_t* s = user;
  size_t n = s->size - s->at;
  if (n > (size_t)count) n = (size_t)count;
  if (n > s->step) n = s->step;
  memcpy(area, s->data + s->at, n);
  s->at += n;
  return (int32_t)n;
}

/* A negative count reports a read error, as distinct from 0, which ends the input normally. */
static int32_t read_failing(void* user, void* area, int32_t count) {
  (void)user, (void)area, (void)count;
  return -1;
}

typedef struct {
  uint8_t* data;
  size_t size, cap;
  int refuse; /* fail every write */
} sink_t;

/* Returns 0 when all bytes were taken and nonzero for a failure. Growing to twice the size needed
   keeps the number of reallocations low: a first write of 16 bytes makes room for 32. */
static int write_all(void* user, const void* area, size_t count) {
  sink_t* s = user;
  if (s->refuse) return 1;
  if (s->size + count > s->cap) {
    s->cap = (s->size + count) * 2;
    s->data = realloc(s->data, s->cap);
    if (s->data == NULL) return 1;
  }
  /* An empty first write finds data still NULL, and memcpy must not be given a null pointer even
     for a count of 0. */
  if (count > 0) memcpy(s->data + s->size, area, count);
  s->size += count;
  return 0;
}

/* Two empty runs are equal even when one or both pointers are NULL, which memcmp may not be given. */
static int bytes_equal(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
  return an == bn && (an == 0 || memcmp(a, b, an) == 0);
}

/* Records how often progress was reported and the last position; -1 as the starting value shows
   that no report came. */
typedef struct {
  int calls;
  int32_t last;
  quarnel_t* reenter; /* when set, each call tries an operation on it */
  int32_t reentry_code;
} progress_t;

typedef struct {
  int calls;
  int64_t done, total;
  int went_back; /* a call gave fewer bytes done than the one before */
} byte_progress_t;

static void on_byte_progress(void* user, int64_t done, int64_t total) {
  byte_progress_t* p = user;
  if (p->calls > 0 && done < p->done) p->went_back = 1;
  p->calls++;
  p->done = done;
  p->total = total;
}

/* Called by the library in the middle of an operation, which is what makes the calls on `reenter`
   a real re-entry. Each report overwrites reentry_code, so the test sees the answer to the last
   attempt. */
static void on_progress(void* user, int32_t position) {
  progress_t* p = user;
  p->calls++;
  p->last = position;
  if (p->reenter != NULL) {
    uint8_t* out = NULL;
    size_t out_size = 0;
    p->reentry_code = quarnel_encrypt_bytes(p->reenter, "x", 1, "", &out, &out_size);
    quarnel_release(out);
    quarnel_set_cbc(p->reenter, 0); /* deferred to the operation's end */
  }
}

typedef struct {
  int calls;
  int32_t results[2];
} placed_t;

static void on_placed(void* user, const char* name, int32_t result, int32_t system_error) {
  placed_t* p = (placed_t*)user;
  (void)name;
  (void)system_error;
  /* Outcomes past the second are counted but not stored, so an unexpected third one shows in
     `calls` without writing past the array. */
  if (p->calls < 2) p->results[p->calls] = result;
  ++p->calls;
}

static void check_decryption(const row_t* r, quarnel_t* q) {
  const bytes_t container = data_file(r->file);
  const bytes_t plain = strcmp(r->plain, "-") != 0 ? data_file(r->plain) : (bytes_t){NULL, 0};
  uint8_t name[300];
  const size_t name_length = from_hex(r->name, name, sizeof name);
  CHECK(container.data != NULL, "%s: cannot read it", r->file);

  /* Memory. */
  uint8_t* out = (uint8_t*)1;
  size_t out_size = 1;
  int32_t code = quarnel_decrypt_bytes(q, container.data, container.size, &out, &out_size);
  CHECK(code == r->code, "%s: decrypt_bytes gave %d, not %d", r->file, code, r->code);
  if (strcmp(r->plain, "-") == 0) {
    CHECK(out == NULL && out_size == 0, "%s: plain bytes handed out at %d", r->file, code);
  } else {
    CHECK(bytes_equal(out, out_size, plain.data, plain.size), "%s: wrong plain bytes (%zu)", r->file,
          out_size);
  }
  quarnel_release(out);
  if (strcmp(r->name, "-") != 0) {
    size_t stored_length = 0;
    const char* stored = quarnel_stored_name(q, &stored_length);
    CHECK(bytes_equal((const uint8_t*)stored, stored_length, name, name_length), "%s: stored name %s",
          r->file, stored);
    CHECK(quarnel_plain_size(q) == atoi(r->plain_size), "%s: plain size %d", r->file, quarnel_plain_size(q));
    CHECK(quarnel_cbc(q) == (strcmp(r->mode, "CBC") == 0), "%s: mode not adopted", r->file);
    CHECK(quarnel_encryption_date(q) == date_of(r->date), "%s: date %f", r->file, quarnel_encryption_date(q));
  }
  if (strcmp(r->crc_plain, "-") != 0) {
    CHECK((uint32_t)quarnel_plain_crc(q) == (uint32_t)strtoul(r->crc_plain, NULL, 16), "%s: plain crc %08x",
          r->file, (unsigned)quarnel_plain_crc(q));
    CHECK((uint32_t)quarnel_encrypted_crc(q) == (uint32_t)strtoul(r->crc_encrypted, NULL, 16),
          "%s: encrypted crc %08x", r->file, (unsigned)quarnel_encrypted_crc(q));
  }
  CHECK(quarnel_encrypted_size(q) == (int32_t)container.size, "%s: encrypted size %d", r->file,
        quarnel_encrypted_size(q));

  /* A stream in short reads of 64 bytes, as from a pipe, with progress. */
  source_t source = {container.data, container.size, 0, 64};
  sink_t sink = {NULL, 0, 0, 0};
  progress_t progress = {0, -1, NULL, 0};
  byte_progress_t bytes = {0, -1, -1, 0};
  quarnel_set_progress(q, on_progress, &progress);
  quarnel_set_byte_progress(q, on_byte_progress, &bytes);
  code = quarnel_decrypt_stream(q, read_some, &source, write_all, &sink);
  quarnel_set_progress(q, NULL, NULL);
  quarnel_set_byte_progress(q, NULL, NULL);
  CHECK(code == r->code, "%s: decrypt_stream gave %d, not %d", r->file, code, r->code);
  if (strcmp(r->plain, "-") != 0) {
    CHECK(bytes_equal(sink.data, sink.size, plain.data, plain.size), "%s: stream plain bytes (%zu)", r->file,
          sink.size);
    CHECK(progress.calls > 0 && progress.last == 100, "%s: progress %d calls, last %d", r->file,
          progress.calls, progress.last);
    CHECK(bytes.calls > 0 && !bytes.went_back && bytes.done == (int64_t)plain.size &&
              bytes.total == (int64_t)plain.size,
          "%s: byte progress %d calls, last %lld of %lld", r->file, bytes.calls, (long long)bytes.done,
          (long long)bytes.total);
  }
  free(sink.data);

  /* The name, from the file, with no key needed. */
  char path[1400];
  snprintf(path, sizeof path, "%s/containers/%s", data_dir, r->file);
  quarnel_info_t info;
  const int32_t info_code = quarnel_read_info(path, &info);
  /* No key: a wrong one is no matter, a missing signature is. */
  CHECK(info_code == (r->code == 3 ? QUARNEL_NOT_A_CONTAINER : QUARNEL_OK), "%s: read_info gave %d", r->file,
        info_code);
  CHECK(info.container_size == (int64_t)container.size, "%s: info's container size", r->file);
  if (strcmp(r->name, "-") != 0) {
    CHECK(info_code == 0 &&
              bytes_equal((const uint8_t*)info.stored_name, info.stored_name_length, name, name_length) &&
              info.plain_size == atoi(r->plain_size) && info.buffer_size == atoi(r->buffer_size) &&
              info.attributes == atoi(r->attrs) && info.cbc == (strcmp(r->mode, "CBC") == 0) &&
              info.encryption_date == date_of(r->date),
          "%s: read_info's fields", r->file);
    const char* stored = quarnel_original_file_name(q, path);
    CHECK(bytes_equal((const uint8_t*)stored, strlen(stored), name, name_length), "%s: original name %s",
          r->file, stored);
  } else if (r->code == 3) {
    CHECK(strcmp(quarnel_original_file_name(q, path), "") == 0, "%s: a name from no container", r->file);
  }
  free(container.data);
  free(plain.data);
}

/* The model's sound containers from their plain bytes: byte for byte. */
static void check_encryption(const row_t* r, quarnel_t* q) {
  /* Runs after check_decryption() on the same handle and relies on the row's key still being set. */
  const bytes_t want = data_file(r->file), plain = data_file(r->plain);
  char name[300] = {0};
  /* Leaving out the last byte of the zeroed array keeps the name terminated, however long the hex
     text is. */
  from_hex(r->name, (uint8_t*)name, sizeof name - 1);
  /* Mode and buffer size shape the container, so both come from the row and not from the handle's
     defaults. */
  quarnel_set_cbc(q, strcmp(r->mode, "CBC") == 0);
  quarnel_set_buffer_size(q, atoi(r->buffer_size));
  uint8_t* out = NULL;
  size_t out_size = 0;
  /* Attributes and date are passed in because they are stored in the container; a current date
     would make a byte-for-byte comparison impossible. */
  int32_t code = quarnel_encrypt_bytes_as(q, plain.data, plain.size, name, atoi(r->attrs), date_of(r->date),
                                          &out, &out_size);
  CHECK(code == 0, "%s: encrypt_bytes_as gave %d", r->file, code);
  CHECK(bytes_equal(out, out_size, want.data, want.size), "%s: not the model's container (%zu bytes)",
        r->file, out_size);
  CHECK((uint32_t)quarnel_plain_crc(q) == (uint32_t)strtoul(r->crc_plain, NULL, 16), "%s: plain crc",
        r->file);
  quarnel_release(out);

  /* The stream form, with a sink that takes nothing: refused, not success. */
  source_t source = {plain.data, plain.size, 0, 1u << 20};
  /* The last field makes write_all() fail from its first call. */
  sink_t refusing = {NULL, 0, 0, 1};
  code = quarnel_encrypt_stream(q, read_some, &source, write_all, &refusing, name, (int64_t)plain.size,
                                atoi(r->attrs), date_of(r->date));
  CHECK(code == QUARNEL_CANNOT_CREATE_OUTPUT, "%s: a refusing sink gave %d", r->file, code);
  free(want.data);
  free(plain.data);
}

/* Runs each manifest row on its own handle: decryption for all of them, and encryption as well for
   those marked sound. */
static void check_manifest(void) {
  char path[1400];
  snprintf(path, sizeof path, "%s/containers/manifest.txt", data_dir);
  FILE* f = fopen(path, "r");
  CHECK(f != NULL, "cannot read %s", path);
  if (f == NULL) return;
  char line[2048];
  int rows = 0, sound = 0;
  while (fgets(line, sizeof line, f) != NULL) {
    /* Comment lines and empty lines are not rows, and do not count towards the totals below. */
    if (line[0] == '#' || line[0] == '\n') continue;
    row_t r;
    /* The widths keep a long field inside its array. Text after the thirteenth field is the row's
       explanation and is not read. */
    const int fields = sscanf(line, "%127s %15s %127s %d %127s %599s %15s %15s %15s %7s %23s %15s %15s",
                              r.file, r.kind, r.key, &r.code, r.plain, r.name, r.plain_size, r.attrs,
                              r.buffer_size, r.mode, r.date, r.crc_plain, r.crc_encrypted);
    CHECK(fields == 13, "manifest row with %d fields: %s", fields, line);
    /* A short row leaves the later fields of `r` unset, so nothing may use them. */
    if (fields != 13) continue;
    ++rows;
    /* A new handle for each row keeps the key, mode and results of one container from hiding a
       fault in the next. */
    quarnel_t* q = quarnel_new();
    uint8_t key[64];
    /* At most 127 digits fit in the field, which makes 63 whole bytes, so the array does not cut a
       key. */
    const size_t key_length = from_hex(r.key, key, sizeof key);
    CHECK(quarnel_set_key(q, key, key_length) == 0, "%s: set_key", r.file);
    /* The container decides the mode, whatever the handle's was. */
    quarnel_set_cbc(q, strcmp(r.mode, "CBC") != 0);
    check_decryption(&r, q);
    if (strcmp(r.kind, "sound") == 0) {
      ++sound;
      check_encryption(&r, q);
    }
    quarnel_free(q);
  }
  fclose(f);
  /* A manifest that is cut short or empty would otherwise pass, because no row means no failed
     check. */
  CHECK(rows > 10 && sound > 5, "only %d rows, %d sound", rows, sound);
}

/* Files, through the handle: a round trip, the names it reports, the
 * system's reason for a missing input. */
static void check_files(const char* work) {
  char plain[1200], container[1200], restored[1200], missing[1200];
  snprintf(plain, sizeof plain, "%s/c-api-plain.txt", work);
  snprintf(container, sizeof container, "%s/c-api-plain.qrn", work);
  snprintf(restored, sizeof restored, "%s/c-api-restored.txt", work);
  snprintf(missing, sizeof missing, "%s/c-api-missing.txt", work);
  static const char text[] = "Forty bytes of text, in a file of its own";
  FILE* f = fopen(plain, "wb");
  CHECK(f != NULL, "cannot write %s", plain);
  if (f == NULL) return;
  /* The terminator is left out of the file, and of the comparisons further down for the same
     reason. */
  fwrite(text, 1, sizeof text - 1, f);
  fclose(f);

  quarnel_t* q = quarnel_new();
  CHECK(quarnel_set_key(q, "file key", 8) == 0, "set_key");
  CHECK(quarnel_encrypt_file(q, plain, container) == 0, "encrypt_file");
  CHECK(strcmp(quarnel_output_file_name(q), container) == 0, "output name %s", quarnel_output_file_name(q));
  /* Kept now, because the decryption that follows sets the handle's checksum anew. */
  const int32_t plain_crc = quarnel_plain_crc(q);
  CHECK(quarnel_decrypt_file(q, container, restored) == 0, "decrypt_file");
  CHECK(quarnel_plain_crc(q) == plain_crc, "the checksum differs after the round trip");
  /* The name as it was given is the name stored. */
  CHECK(strcmp(quarnel_local_name(q), plain) == 0, "local name %s", quarnel_local_name(q));
  const bytes_t back = read_file(restored);
  CHECK(bytes_equal(back.data, back.size, (const uint8_t*)text, sizeof text - 1), "restored bytes differ");
  free(back.data);

  CHECK(quarnel_set_key(q, "other key", 9) == 0, "set_key");
  CHECK(quarnel_decrypt_file(q, container, restored) == QUARNEL_WRONG_KEY, "a wrong key passed");

  /* Tried against the handle that has just succeeded and failed at other things, so the system
     error read next must belong to this call. */
  CHECK(quarnel_encrypt_file(q, missing, container) == QUARNEL_CANNOT_OPEN_INPUT, "a missing input");
  const int32_t error = quarnel_system_error(q);
  CHECK(error != 0, "no system error for a missing input");
  char words[8];
  /* Like snprintf, the call returns the length of the full message while writing what fits: here 7
     characters and a terminator. */
  const size_t full = quarnel_system_error_message(error, words, sizeof words);
  CHECK(full > strlen(words) && strlen(words) == sizeof words - 1, "message cut: %zu, \"%s\"", full, words);
  CHECK(strcmp(quarnel_result_message(QUARNEL_WRONG_KEY), "wrong key") == 0, "%s",
        quarnel_result_message(QUARNEL_WRONG_KEY));
  CHECK(quarnel_spool_failed(q) == 0, "a missing input passed for a spool failure");
#ifndef _WIN32
  /* A stream of unknown size spooled into a missing folder: the spool
   * failed, not the output, and the folder is the one named. */
  const char* was = getenv("TMPDIR");
  /* The text is copied because setenv may invalidate the pointer that getenv returned. */
  char saved[1200] = "";
  if (was != NULL) snprintf(saved, sizeof saved, "%s", was);
  /* No file or folder was ever made under this name, so creating a spool file in it has to fail. */
  setenv("TMPDIR", missing, 1);
  char folder[1200];
  CHECK(quarnel_spool_folder(folder, sizeof folder) == strlen(missing) && strcmp(folder, missing) == 0,
        "spool folder %s", folder);
  /* The size of 7 splits the text over several reads, as a slow source would. */
  source_t in = {(const uint8_t*)text, sizeof text - 1, 0, 7};
  sink_t out = {NULL, 0, 0, 0};
  /* The -1 says that the plain size is not known beforehand, which is what calls for a spool. */
  CHECK(quarnel_encrypt_stream(q, read_some, &in, write_all, &out, "s", -1, 0x80, 0) ==
            QUARNEL_CANNOT_CREATE_OUTPUT,
        "a stream spooled into a missing folder");
  CHECK(quarnel_spool_failed(q) == 1 && quarnel_system_error(q) != 0, "the spool's failure is not told");
  CHECK(out.size == 0, "%zu bytes written though the spool failed", out.size);
  free(out.data);
  /* A variable that was not set must be unset again; an empty value would not be the same
     environment for the steps that follow. */
  if (was != NULL) {
    setenv("TMPDIR", saved, 1);
  } else {
    unsetenv("TMPDIR");
  }
#endif
  /* Outputs that wait for one pass: none has its name before it; the pass
   * tells each outcome in order, and a name taken meanwhile (without
   * replacing) fails that output alone. */
  char second[1200];
  snprintf(second, sizeof second, "%s/c-api-second.qrn", work);
  /* The container of the round trip still has this name. With replacing turned off below, it would
     make the first output fail as well. */
  remove(container);
  CHECK(quarnel_set_key(q, "file key", 8) == 0, "set_key");
  quarnel_set_replace_existing(q, 0);
  quarnel_set_defer_placement(q, 1);
  CHECK(quarnel_encrypt_file(q, plain, container) == 0, "deferred encrypt_file");
  CHECK(quarnel_encrypt_file(q, plain, second) == 0, "second deferred encrypt_file");
  CHECK(quarnel_waiting_outputs(q) == 2, "%d outputs wait", quarnel_waiting_outputs(q));
  /* Opening for reading creates nothing, so the test does not itself take the name the output is
     waiting for. */
  FILE* before = fopen(container, "rb");
  CHECK(before == NULL, "a waiting output has its name");
  if (before != NULL) fclose(before);
  /* Takes the second name while its output waits, as another program might, and leaves an empty
     file there. */
  FILE* theirs = fopen(second, "wb");
  if (theirs != NULL) fclose(theirs);
  placed_t seen = {0, {0, 0}};
  /* The pass returns a failure although its first output was placed; the callback is what tells
     the two apart. */
  CHECK(quarnel_place_outputs(q, on_placed, &seen) == QUARNEL_OUTPUT_EXISTS, "the pass hid a failure");
  CHECK(seen.calls == 2 && seen.results[0] == QUARNEL_OK && seen.results[1] == QUARNEL_OUTPUT_EXISTS,
        "%d outcomes: %d, %d", seen.calls, seen.results[0], seen.results[1]);
  /* Replacing is still off, so the earlier restored file has to go before its name can be used
     again. */
  remove(restored);
  CHECK(quarnel_decrypt_file(q, container, restored) == 0, "the placed output does not decrypt");
  /* Deferring is still on and applies to decrypted files too, so the restored file has no name
     until the next pass. */
  CHECK(quarnel_waiting_outputs(q) == 1, "the restored output does not wait");
  /* The callback may be left out when the overall result is enough. */
  CHECK(quarnel_place_outputs(q, NULL, NULL) == QUARNEL_OK, "the second pass");
  const bytes_t again = read_file(restored);
  CHECK(bytes_equal(again.data, again.size, (const uint8_t*)text, sizeof text - 1), "restored bytes differ");
  free(again.data);
  /* The handle is freed before its files are removed, so nothing of it is still at work on them. */
  quarnel_free(q);
  remove(plain);
  remove(container);
  remove(restored);
  remove(second);
}

static void on_hole(void* user, const quarnel_salvage_hole_t* hole) {
  *(quarnel_salvage_hole_t*)user = *hole;
}

/* A container of 3000 bytes in chunks of 1024 whose second chunk length is
 * out of range: salvage gives every byte back and lists the repaired hole. */
static void check_salvage(const char* work) {
  char plain[1200], container[1200], restored[1200];
  snprintf(plain, sizeof plain, "%s/c-api-salvage.bin", work);
  snprintf(container, sizeof container, "%s/c-api-salvage.qrn", work);
  snprintf(restored, sizeof restored, "%s/c-api-salvaged.bin", work);
  uint8_t data[3000];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = (uint8_t)(i % 251);
  FILE* f = fopen(plain, "wb");
  CHECK(f != NULL, "cannot write %s", plain);
  if (f == NULL) return;
  fwrite(data, 1, sizeof data, f);
  fclose(f);
  quarnel_t* q = quarnel_new();
  CHECK(quarnel_set_key(q, "salvage key", 11) == 0, "set_key");
  quarnel_set_buffer_size(q, 1024);
  CHECK(quarnel_encrypt_file(q, plain, container) == 0, "encrypt_file");
  bytes_t c = read_file(container);
  /* The header holds the path in its stored form, which may be shorter
   * than the path's own bytes (a temporary folder named in UTF-8). */
  const size_t header = 43 + strlen(quarnel_original_file_name(q, container)), second = header + 4 + 1024;
  CHECK(c.size > second + 4, "container of %zu bytes", c.size);
  if (c.size > second + 4) {
    c.data[second + 3] = 0x40;
    f = fopen(container, "wb");
    if (f != NULL) {
      fwrite(c.data, 1, c.size, f);
      fclose(f);
    }
  }
  free(c.data);
  quarnel_salvage_t outcome;
  quarnel_salvage_hole_t hole = {0, 0, 0, 0};
  CHECK(quarnel_salvage_file(q, container, restored, &outcome, on_hole, &hole) == QUARNEL_CHUNK_LENGTH_OUT_OF_RANGE,
        "salvage_file");
  CHECK(outcome.past_damage == 1 && outcome.writer_layout == 1 && outcome.salvaged == 3000 &&
            outcome.damage_at == (int64_t)second && outcome.holes == 1,
        "outcome %d %d %lld %lld %zu", outcome.past_damage, outcome.writer_layout, (long long)outcome.salvaged,
        (long long)outcome.damage_at, outcome.holes);
  CHECK(hole.plain_offset == 1024 && hole.plain_length == 1024 && hole.container_offset == (int64_t)second &&
            hole.repaired == 1,
        "hole %lld %d %lld %d", (long long)hole.plain_offset, hole.plain_length, (long long)hole.container_offset,
        hole.repaired);
  const bytes_t back = read_file(restored);
  CHECK(bytes_equal(back.data, back.size, data, sizeof data), "salvaged bytes differ");
  free(back.data);
  CHECK(quarnel_salvage_file(NULL, container, restored, NULL, NULL, NULL) == QUARNEL_INVALID_ARGUMENT, "no handle");
  quarnel_free(q);
  remove(plain);
  remove(container);
  remove(restored);
}

/* A container rekeyed in place opens under the new key alone; a wrong old
 * key and the same key change nothing. */
static void check_rekey(const char* work) {
  char plain[1200], container[1200];
  snprintf(plain, sizeof plain, "%s/c-api-rekey.bin", work);
  snprintf(container, sizeof container, "%s/c-api-rekey.qrn", work);
  uint8_t data[5000];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = (uint8_t)(i % 251);
  FILE* f = fopen(plain, "wb");
  CHECK(f != NULL, "cannot write %s", plain);
  if (f == NULL) return;
  fwrite(data, 1, sizeof data, f);
  fclose(f);
  quarnel_t* old_key = quarnel_new();
  quarnel_t* new_key = quarnel_new();
  CHECK(quarnel_set_key(old_key, "old\0key", 7) == 0 && quarnel_set_key(new_key, "new key", 7) == 0, "set_key");
  CHECK(quarnel_encrypt_file(old_key, plain, container) == 0, "encrypt_file");
  const bytes_t before = read_file(container);
  CHECK(quarnel_rekey_file(new_key, container, container, "other", 5, 0) == QUARNEL_WRONG_KEY, "wrong old key");
  CHECK(quarnel_rekey_file(new_key, container, container, "new key", 7, QUARNEL_REKEY_OLD_KEY_BYTES) ==
            QUARNEL_WRONG_KEY,
        "the new key is not the old one");
  CHECK(quarnel_rekey_file(old_key, container, container, "old\0key", 7, QUARNEL_REKEY_OLD_KEY_BYTES) ==
            QUARNEL_SAME_KEY,
        "same key");
  const bytes_t unchanged = read_file(container);
  CHECK(bytes_equal(unchanged.data, unchanged.size, before.data, before.size), "a refusal changed the container");
  free(unchanged.data);
  CHECK(quarnel_rekey_file(new_key, container, container, "old\0key", 7, QUARNEL_REKEY_OLD_KEY_BYTES) == 0,
        "rekey_file");
  uint8_t* back = NULL;
  size_t back_size = 0;
  const bytes_t now = read_file(container);
  CHECK(quarnel_decrypt_bytes(new_key, now.data, now.size, &back, &back_size) == 0 &&
            bytes_equal(back, back_size, data, sizeof data),
        "the rekeyed container under the new key");
  quarnel_release(back);
  CHECK(quarnel_decrypt_bytes(old_key, now.data, now.size, &back, &back_size) == QUARNEL_WRONG_KEY,
        "the old key opens the rekeyed container");
  free(now.data);
  free(before.data);
  CHECK(quarnel_rekey_file(new_key, container, NULL, "k", 1, 0) == QUARNEL_INVALID_ARGUMENT, "no output");
  quarnel_free(old_key);
  quarnel_free(new_key);
  remove(plain);
  remove(container);
}

/* Blocks in place, the handle's settings, and the refusals. */
static void check_blocks_and_arguments(void) {
  quarnel_t* q = quarnel_new();
  CHECK(q != NULL, "quarnel_new");
  CHECK(quarnel_cbc(q) == 1 && quarnel_buffer_size(q) == 8192 && quarnel_threads(q) == 1, "defaults");
  quarnel_set_buffer_size(q, 5000);
  /* 4608 is 9 * 512, the largest multiple of 512 that does not exceed 5000. */
  CHECK(quarnel_buffer_size(q) == 4608, "buffer size %d", quarnel_buffer_size(q));
  CHECK(quarnel_keep_modification_time(q) == 0, "times are kept unasked");
  /* A nonzero value other than 1 shows that the setting is read back as exactly 0 or 1. */
  quarnel_set_keep_modification_time(q, 2);
  CHECK(quarnel_keep_modification_time(q) == 1 && quarnel_keep_modification_time(NULL) == 0, "keep times");
  /* A zero byte inside the key is a key byte. */
  static const char key_a[] = {'k', 0, 'a'}, key_b[] = {'k', 0, 'b'};
  /* The text is exactly two 8-byte blocks, so no tail is left plain; the terminator lies outside
     the 16 bytes passed. */
  char a[] = "sixteen bytes!!!", b[] = "sixteen bytes!!!";
  CHECK(quarnel_set_key(q, key_a, 3) == 0, "set_key");
  CHECK(quarnel_encrypt_block(q, a, 16) == 0, "encrypt_block");
  CHECK(quarnel_set_key(q, key_b, 3) == 0, "set_key");
  CHECK(quarnel_encrypt_block(q, b, 16) == 0, "encrypt_block");
  /* The keys differ only after their zero byte; taken as C strings both would be "k" and give the
     same cipher bytes. */
  CHECK(memcmp(a, b, 16) != 0, "the key was cut at its zero byte");
  CHECK(quarnel_set_key(q, key_a, 3) == 0, "set_key");
  /* The other key was set in between, so this also shows that a key can be replaced and set again. */
  CHECK(quarnel_decrypt_block(q, a, 16) == 0 && memcmp(a, "sixteen bytes!!!", 16) == 0, "decrypt_block");

  uint8_t* out = (uint8_t*)1;
  size_t out_size = 7;
  /* In each refusal one argument is wrong and the others would do, so the code returned can be put
     down to that argument. */
  CHECK(quarnel_set_key(NULL, "k", 1) == QUARNEL_INVALID_ARGUMENT, "NULL handle");
  CHECK(quarnel_set_key(q, NULL, 4) == QUARNEL_INVALID_ARGUMENT, "NULL key");
  CHECK(quarnel_encrypt_block(q, NULL, 8) == QUARNEL_INVALID_ARGUMENT, "NULL block");
  CHECK(quarnel_encrypt_file(q, NULL, "x") == QUARNEL_INVALID_ARGUMENT, "NULL file name");
  CHECK(quarnel_decrypt_bytes(q, NULL, 5, &out, &out_size) == QUARNEL_INVALID_ARGUMENT, "NULL data");
  CHECK(quarnel_decrypt_bytes(q, "x", 1, &out, &out_size) == QUARNEL_NOT_A_CONTAINER && out == NULL &&
            out_size == 0,
        "not a container");
  CHECK(quarnel_encrypt_stream(q, NULL, NULL, write_all, NULL, "", 0, 0, 0) == QUARNEL_INVALID_ARGUMENT,
        "NULL reader");
  sink_t sink = {NULL, 0, 0, 0};
  /* The reader fails at its first call although 10 bytes were announced; that is reported as an
     input failure and not as an empty stream. */
  CHECK(quarnel_encrypt_stream(q, read_failing, NULL, write_all, &sink, "", 10, 0x80, quarnel_now()) ==
            QUARNEL_CANNOT_OPEN_INPUT,
        "a failing reader");
  free(sink.data);
  /* A name longer than a container records. */
  char long_name[300];
  /* Makes 299 characters and a terminator. */
  memset(long_name, 'n', sizeof long_name - 1);
  long_name[sizeof long_name - 1] = '\0';
  CHECK(
      quarnel_encrypt_bytes(q, "abc", 3, long_name, &out, &out_size) == QUARNEL_NAME_TOO_LONG && out == NULL,
      "a 299-byte name");
  /* An empty input is a container of its own. */
  CHECK(quarnel_encrypt_bytes(q, NULL, 0, "empty", &out, &out_size) == 0 && out_size == 51 + 5, "empty: %zu",
        out_size);
  uint8_t* plain = NULL;
  /* Starts at 9 so that the 0 expected below must have been written by the call. */
  size_t plain_size = 9;
  CHECK(quarnel_decrypt_bytes(q, out, out_size, &plain, &plain_size) == 0 && plain_size == 0, "empty back");
  quarnel_release(plain);
  quarnel_release(out);
  /* From inside its own operation, the handle refuses another one and
   * defers a setting. */
  quarnel_set_cbc(q, 1);
  /* The callback gets the very handle that is running the operation, and tries to use it from
     inside. */
  progress_t progress = {0, -1, q, 0};
  quarnel_set_progress(q, on_progress, &progress);
  CHECK(quarnel_encrypt_bytes(q, "sixteen bytes!!!", 16, "n", &out, &out_size) == 0, "the outer operation");
  /* Removed before the results are read, so that no later operation on this handle re-enters it. */
  quarnel_set_progress(q, NULL, NULL);
  CHECK(progress.calls > 0 && progress.reentry_code == QUARNEL_BUSY, "re-entry gave %d",
        progress.reentry_code);
  /* The mode is written at byte 16 of the container. It still says CBC although the callback asked
     for plain mode, and the handle shows the new setting once the operation is over. */
  CHECK(out_size > 0 && memcmp(out + 16, "CBC", 3) == 0 && quarnel_cbc(q) == 0, "the mode changed mid-way");
  quarnel_release(out);
  CHECK(strcmp(quarnel_result_message(QUARNEL_INVALID_ARGUMENT), "invalid argument") == 0, "message");
  CHECK(strcmp(quarnel_result_message(12345), "unknown result") == 0, "unknown");
  CHECK(strcmp(quarnel_version(), QUARNEL_PROJECT_VERSION) == 0, "version %s, built as %s", quarnel_version(),
        QUARNEL_PROJECT_VERSION);
  quarnel_free(q);
  /* Freeing no handle is allowed, as it is with free(). */
  quarnel_free(NULL);
}

/* The folder for the files' checks: on POSIX a new one in the temporary
 * folder, so that any user may run the test whoever owns the build tree;
 * on Windows the one given. NULL when none can be made. */
static const char* make_work_folder(const char* given, char* made, size_t size) {
#ifdef _WIN32
  (void)made;
  (void)size;
  return given;
#else
  (void)given;
  const char* tmp = getenv("TMPDIR");
  snprintf(made, size, "%s/quarnel-c-api-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : "/tmp");
  return mkdtemp(made);
#endif
}

/* A typed key: its rule's bytes encrypt, and either form opens. */
static void check_key_text(void) {
  static const char text[] = "Schl\xC3\xBCssel", windows[] = "Schl\xFCssel";
  quarnel_t* typed = quarnel_new();
  quarnel_t* bytes = quarnel_new();
  uint8_t *out = NULL, *plain = NULL;
  size_t out_size = 0, plain_size = 0;
  CHECK(quarnel_set_key_text(typed, text, strlen(text)) == 0, "set_key_text");
  CHECK(quarnel_set_key_text(typed, NULL, 1) == QUARNEL_INVALID_ARGUMENT, "NULL text");
  CHECK(quarnel_encrypt_bytes(typed, "abc", 3, "n", &out, &out_size) == 0, "typed encrypts");
  CHECK(quarnel_set_key(bytes, windows, strlen(windows)) == 0, "set_key");
  CHECK(quarnel_decrypt_bytes(bytes, out, out_size, &plain, &plain_size) == 0 && plain_size == 3,
        "Windows-1252 bytes open the typed key's container");
  quarnel_release(plain);
  quarnel_release(out);
  CHECK(quarnel_set_key(bytes, text, strlen(text)) == 0, "set_key");
  CHECK(quarnel_encrypt_bytes(bytes, "abc", 3, "n", &out, &out_size) == 0, "UTF-8 bytes encrypt");
  CHECK(quarnel_decrypt_bytes(typed, out, out_size, &plain, &plain_size) == 0 &&
            quarnel_matched_key_form(typed) == QUARNEL_KEY_FORM_SECOND,
        "the typed key opens the UTF-8 container by its second form (%d)", quarnel_matched_key_form(typed));
  quarnel_release(plain);
  CHECK(quarnel_decrypt_bytes(bytes, out, out_size, &plain, &plain_size) == 0 &&
            quarnel_matched_key_form(bytes) == QUARNEL_KEY_FORM_KEY,
        "the key as set");
  quarnel_release(plain);
  quarnel_release(out);
  quarnel_free(typed);
  quarnel_free(bytes);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: c_api_test DATA_DIR WORK_DIR\n");
    return 2;
  }
  snprintf(data_dir, sizeof data_dir, "%s", argv[1]);
  check_manifest();
  char made[1024];
  const char* work = make_work_folder(argv[2], made, sizeof made);
  CHECK(work != NULL, "cannot make a work folder beside %s", made);
  if (work != NULL) check_files(work);
  if (work != NULL) check_salvage(work);
  if (work != NULL) check_rekey(work);
#ifndef _WIN32
  if (work != NULL) CHECK(rmdir(work) == 0, "the checks left files in %s", work);
#endif
  check_blocks_and_arguments();
  check_key_text();
  if (failures > 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
