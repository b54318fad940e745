/* One C handle under the calls that used to break it: a progress callback
 * (percent or bytes) that unsets or replaces itself, and a second thread
 * calling a handle whose operation runs on the first. Built and run
 * under AddressSanitizer and ThreadSanitizer with the rest of the suite. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <quarnel/quarnel_c.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "c_check.h"

enum { kPlainSize = 100000 };
static uint8_t plain[kPlainSize];

typedef struct {
  quarnel_t* q;
  int calls, replacement_calls;
  int replace; /* 0: unset itself; 1: put its replacement in its place */
} self_t;

static void replacement(void* user, int32_t position) {
  (void)position;
  ((self_t*)user)->replacement_calls++;
}

static void changes_itself(void* user, int32_t position) {
  (void)position;
  self_t* s = user;
  if (s->calls++ == 0) quarnel_set_progress(s->q, s->replace ? replacement : NULL, s);
}

static void byte_replacement(void* user, int64_t done, int64_t total) {
  (void)done;
  (void)total;
  ((self_t*)user)->replacement_calls++;
}

static void byte_changes_itself(void* user, int64_t done, int64_t total) {
  (void)done;
  (void)total;
  self_t* s = user;
  if (s->calls++ == 0) quarnel_set_byte_progress(s->q, s->replace ? byte_replacement : NULL, s);
}

/* The callback (percent or bytes) that unsets or replaces itself keeps
 * being called to the end of its operation, and the change holds from the
 * next one on. */
static void check_callback_changing_itself(void) {
  for (int bytes = 0; bytes <= 1; ++bytes) {
    for (int replace = 0; replace <= 1; ++replace) {
      const char* kind = bytes ? "byte progress" : "progress";
      quarnel_t* q = quarnel_new();
      self_t s = {q, 0, 0, replace};
      quarnel_set_buffer_size(q, 1024);
      if (bytes)
        quarnel_set_byte_progress(q, byte_changes_itself, &s);
      else
        quarnel_set_progress(q, changes_itself, &s);
      uint8_t* out = NULL;
      size_t out_size = 0;
      CHECK(quarnel_encrypt_bytes(q, plain, kPlainSize, "p", &out, &out_size) == 0, "the first operation");
      CHECK(s.calls > 50 && s.replacement_calls == 0, "%s, replace %d: %d calls, %d of the replacement", kind,
            replace, s.calls, s.replacement_calls);
      const int calls = s.calls;
      uint8_t* back = NULL;
      size_t back_size = 0;
      CHECK(quarnel_decrypt_bytes(q, out, out_size, &back, &back_size) == 0 && back_size == kPlainSize,
            "the next operation");
      CHECK(s.calls == calls && (replace ? s.replacement_calls > 50 : s.replacement_calls == 0),
            "%s, replace %d: the next operation calls %s", kind, replace,
            replace ? "the replacement" : "nothing");
      quarnel_release(back);
      quarnel_release(out);
      quarnel_free(q);
    }
  }
}

/* Callbacks that only count, set from the second thread. */
typedef struct {
  int percent, bytes;
} counts_t;

static void count_percent(void* user, int32_t position) {
  (void)position;
  ((counts_t*)user)->percent++;
}

static void count_bytes(void* user, int64_t done, int64_t total) {
  (void)done;
  (void)total;
  ((counts_t*)user)->bytes++;
}

/* A read callback that holds the operation until the other thread has
 * made its calls. */
typedef struct {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  int started, released;
  size_t at;
} gate_t;

static int32_t gated_read(void* user, void* area, int32_t count) {
  gate_t* g = user;
  pthread_mutex_lock(&g->lock);
  g->started = 1;
  pthread_cond_broadcast(&g->changed);
  while (!g->released) pthread_cond_wait(&g->changed, &g->lock);
  pthread_mutex_unlock(&g->lock);
  size_t n = kPlainSize - g->at < (size_t)count ? kPlainSize - g->at : (size_t)count;
  memcpy(area, plain + g->at, n);
  g->at += n;
  return (int32_t)n;
}

typedef struct {
  uint8_t* data;
  size_t size;
} sink_t;

static int collect(void* user, const void* area, size_t count) {
  sink_t* s = user;
  uint8_t* more = realloc(s->data, s->size + count + 1);
  if (more == NULL) return 1;
  s->data = more;
  memcpy(s->data + s->size, area, count);
  s->size += count;
  return 0;
}

typedef struct {
  quarnel_t* q;
  gate_t* gate;
  sink_t sink;
  int32_t result;
} runner_t;

static void* run_encryption(void* user) {
  runner_t* r = user;
  r->result = quarnel_encrypt_stream(r->q, gated_read, r->gate, collect, &r->sink, "gated", kPlainSize, 0x20,
                                     quarnel_now());
  return NULL;
}

static void check_second_thread(const char* work) {
  char container_path[1200], output_path[1200];
  snprintf(container_path, sizeof container_path, "%s/first.qrn", work);
  snprintf(output_path, sizeof output_path, "%s/second-thread-output", work);
  quarnel_t* q = quarnel_new();
  CHECK(quarnel_set_key(q, "first", 5) == 0, "set_key");
  uint8_t* first = NULL;
  size_t first_size = 0;
  CHECK(quarnel_encrypt_bytes(q, "abc", 3, "first.txt", &first, &first_size) == 0, "a first container");
  FILE* f = fopen(container_path, "wb");
  CHECK(f != NULL && fwrite(first, 1, first_size, f) == first_size && fclose(f) == 0, "writing it");
  uint8_t* back = NULL;
  size_t back_size = 0;
  CHECK(quarnel_decrypt_bytes(q, first, first_size, &back, &back_size) == 0, "and reading it");
  quarnel_release(back);

  gate_t gate = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, 0};
  runner_t r = {q, &gate, {NULL, 0}, -1};
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, run_encryption, &r) == 0, "a thread");
  pthread_mutex_lock(&gate.lock);
  while (!gate.started) pthread_cond_wait(&gate.changed, &gate.lock);
  pthread_mutex_unlock(&gate.lock);

  /* Operations are refused and touch nothing. */
  uint8_t* out = (uint8_t*)&out;
  size_t out_size = 7;
  char block[16] = "sixteen bytes!!";
  CHECK(quarnel_encrypt_bytes(q, "x", 1, "", &out, &out_size) == QUARNEL_BUSY && out == NULL, "bytes");
  CHECK(quarnel_encrypt_block(q, block, 16) == QUARNEL_BUSY && memcmp(block, "sixteen bytes!!", 16) == 0,
        "block");
  CHECK(quarnel_decrypt_file(q, container_path, output_path) == QUARNEL_BUSY, "file");
  CHECK(fopen(output_path, "rb") == NULL, "no output");
  CHECK(quarnel_place_outputs(q, NULL, NULL) == QUARNEL_BUSY, "the pass");
  CHECK(strcmp(quarnel_original_file_name(q, container_path), "") == 0, "the stored name of a file");
  /* Numbers and texts as the operation began; settings wait for its end. */
  CHECK(quarnel_cbc(q) == 1 && quarnel_buffer_size(q) == 8192 && quarnel_plain_size(q) == 3, "numbers");
  size_t length = 0;
  const char* stored = quarnel_stored_name(q, &length);
  CHECK(length == 9 && memcmp(stored, "first.txt", 9) == 0, "stored name");
  CHECK(strcmp(quarnel_local_name(q), "first.txt") == 0, "local name");
  CHECK(strcmp(quarnel_output_file_name(q), "") == 0, "output name");
  CHECK(quarnel_set_key(q, "second", 6) == 0, "a key set meanwhile");
  quarnel_set_cbc(q, 0);
  quarnel_set_buffer_size(q, 2048);
  counts_t counts = {0, 0};
  quarnel_set_progress(q, count_percent, &counts);
  quarnel_set_byte_progress(q, count_bytes, &counts);
  CHECK(quarnel_cbc(q) == 1 && quarnel_buffer_size(q) == 8192, "settings wait");

  pthread_mutex_lock(&gate.lock);
  gate.released = 1;
  pthread_cond_broadcast(&gate.changed);
  pthread_mutex_unlock(&gate.lock);
  pthread_join(thread, NULL);

  /* The operation ran as it began: the first key, chained mode. */
  CHECK(r.result == 0 && r.sink.size > 16 && memcmp(r.sink.data + 16, "CBC", 3) == 0, "the operation: %d",
        r.result);
  quarnel_t* check = quarnel_new();
  quarnel_set_key(check, "first", 5);
  CHECK(quarnel_decrypt_bytes(check, r.sink.data, r.sink.size, &back, &back_size) == 0 &&
            back_size == kPlainSize && memcmp(back, plain, kPlainSize) == 0,
        "under the first key");
  quarnel_release(back);
  /* The callbacks set meanwhile were not called by it. */
  CHECK(counts.percent == 0 && counts.bytes == 0, "callbacks set meanwhile: %d and %d calls", counts.percent,
        counts.bytes);
  /* And then the settings made meanwhile hold. */
  CHECK(quarnel_cbc(q) == 0 && quarnel_buffer_size(q) == 2048, "settings applied");
  CHECK(quarnel_encrypt_bytes(q, "abc", 3, "n", &out, &out_size) == 0, "encrypting again");
  CHECK(counts.percent > 0 && counts.bytes > 0, "the callbacks set meanwhile: %d and %d calls", counts.percent,
        counts.bytes);
  quarnel_set_progress(q, NULL, NULL);
  quarnel_set_byte_progress(q, NULL, NULL);
  quarnel_set_key(check, "second", 6);
  CHECK(quarnel_decrypt_bytes(check, out, out_size, &back, &back_size) == 0, "under the second key");
  quarnel_release(back);
  quarnel_release(out);
  quarnel_release(first);
  free(r.sink.data);
  quarnel_free(check);
  quarnel_free(q);
  remove(container_path);
}

/* quarnel_stop from another thread, while the operation waits in its
 * read callback: it returns QUARNEL_STOPPED once the callback does, and a
 * stop with nothing running reaches no later operation. */
static void check_stop_from_another_thread(void) {
  quarnel_t* q = quarnel_new();
  quarnel_set_buffer_size(q, 1024);
  gate_t gate = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, 0};
  runner_t r = {q, &gate, {NULL, 0}, -1};
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, run_encryption, &r) == 0, "a thread");
  pthread_mutex_lock(&gate.lock);
  while (!gate.started) pthread_cond_wait(&gate.changed, &gate.lock);
  pthread_mutex_unlock(&gate.lock);
  quarnel_stop(q);
  pthread_mutex_lock(&gate.lock);
  gate.released = 1;
  pthread_cond_broadcast(&gate.changed);
  pthread_mutex_unlock(&gate.lock);
  pthread_join(thread, NULL);
  CHECK(r.result == QUARNEL_STOPPED, "stopped: %d", r.result);
  free(r.sink.data);
  quarnel_stop(q);
  quarnel_stop(NULL);
  uint8_t* out = NULL;
  size_t out_size = 0;
  CHECK(quarnel_encrypt_bytes(q, plain, kPlainSize, "p", &out, &out_size) == 0, "the next operation");
  quarnel_release(out);
  quarnel_free(q);
}

int main(void) {
  /* A folder of its own in the temporary folder, so that any user may run
   * the test whoever owns the build tree. */
  char work[1024];
  const char* tmp = getenv("TMPDIR");
  snprintf(work, sizeof work, "%s/quarnel-c-handles-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : "/tmp");
  if (mkdtemp(work) == NULL) {
    fprintf(stderr, "cannot make a work folder %s\n", work);
    return 1;
  }
  for (size_t i = 0; i < kPlainSize; ++i) plain[i] = (uint8_t)(i % 251);
  check_callback_changing_itself();
  check_second_thread(work);
  check_stop_from_another_thread();
  CHECK(rmdir(work) == 0, "the checks left files in %s", work);
  if (failures > 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
