/* The component's C interface, for C11 programs and for any language that
 * calls C functions (ctypes, Rust, C#, Delphi, Go): the same component as
 * TQuarnel in <quarnel/quarnel.h>, behind an opaque handle, with the same
 * result codes.
 *
 * Rules that hold for every function here:
 * - Strings are zero-terminated 8-bit strings (file names as the system
 *   takes them, UTF-8 on POSIX). Keys and data are bytes with a length.
 * - Results are the codes of <quarnel/result.h>, repeated below as
 *   QUARNEL_OK and so on: 0 is success. QUARNEL_INVALID_ARGUMENT (-1) is the
 *   C interface's own, for a null pointer where one is needed.
 * - No C++ exception leaves a function: memory or another resource that
 *   cannot be had gives QUARNEL_OUT_OF_MEMORY (14).
 * - Separate handles are independent and may be used on separate threads
 *   at once. One handle runs one operation at a time, on the thread that
 *   called it. While it runs, another thread's call on the same handle is
 *   safe: an operation (file, stream, bytes, block, the pass, the stored
 *   name of a file) returns QUARNEL_BUSY and does nothing; a setting
 *   (quarnel_set_key and the progress callbacks included) returns as it
 *   would and takes effect when the operation ends, in the order made; a
 *   number reads as it was when the operation began; a text is a copy that
 *   belongs to the calling thread until its next call of the same function.
 * - Text returned by a handle's functions otherwise belongs to the handle
 *   and stays valid until the next call that changes it on that handle, or
 *   quarnel_free.
 * - The progress callback comes on the thread that called the operation.
 *   Read and write callbacks may come on a worker thread when the thread
 *   count is above 1, but one call at a time, and never after the
 *   operation has returned.
 * - A callback that calls back into the handle that is running it changes
 *   nothing of the running operation: another operation is refused with
 *   QUARNEL_BUSY, and a setting takes effect when the operation ends. So a
 *   progress callback may unset or replace itself: the operation calls it
 *   to its end, and the change holds from the next operation on.
 * - quarnel_free is never called while an operation of the handle runs:
 *   not from one of its callbacks, not from another thread. */
#ifndef QUARNEL_QUARNEL_C_H
#define QUARNEL_QUARNEL_C_H

#include <quarnel/export.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The result codes, as in <quarnel/result.h>. */
#define QUARNEL_INVALID_ARGUMENT (-1) /* a null pointer where one is needed */
#define QUARNEL_OK 0
#define QUARNEL_CANNOT_OPEN_INPUT 1
#define QUARNEL_CANNOT_CREATE_OUTPUT 2
#define QUARNEL_NOT_A_CONTAINER 3
#define QUARNEL_BAD_BUFFER_SIZE 4
#define QUARNEL_WRONG_KEY 5
#define QUARNEL_PLAIN_CHECKSUM_MISMATCH 6
#define QUARNEL_CIPHER_CHECKSUM_MISMATCH 7
#define QUARNEL_INPUT_TOO_LARGE 8
#define QUARNEL_NAME_TOO_LONG 9
#define QUARNEL_HEADER_CUT_SHORT 10
#define QUARNEL_NAME_LENGTH_OUT_OF_RANGE 11
#define QUARNEL_CHUNK_LENGTH_OUT_OF_RANGE 12
#define QUARNEL_RECORD_CUT_SHORT 13
#define QUARNEL_OUT_OF_MEMORY 14
#define QUARNEL_OUTPUT_EXISTS 15
#define QUARNEL_BUSY 17    /* another operation of the same handle runs */
#define QUARNEL_STOPPED 18 /* quarnel_stop ended the operation; no output is left */

/* The version of the library this program runs with, "MAJOR.MINOR.PATCH"
 * ("4.0.0"). The text is static. */
QUARNEL_API const char* quarnel_version(void);

/* A component. Made by quarnel_new, ended by quarnel_free. */
typedef struct quarnel_handle quarnel_t;

/* A new component, as TQuarnel() makes it: keyed with the build's default
 * key, chained mode, buffer size 8192, one thread. NULL when there is not
 * enough memory. */
QUARNEL_API quarnel_t* quarnel_new(void);

/* Ends a component and frees what it holds. NULL is allowed and does
 * nothing. Never called while an operation of the component runs, from
 * its callbacks or from another thread: the handle would be gone under it. */
QUARNEL_API void quarnel_free(quarnel_t* q);

/* Keys the component with `length` bytes at `key`; the first 56 are used,
 * the rest is cut without report. Zero bytes are key bytes like any other.
 * 0 on success; QUARNEL_INVALID_ARGUMENT when `q` is NULL or `key` is NULL
 * with a length above 0; QUARNEL_OUT_OF_MEMORY. */
QUARNEL_API int32_t quarnel_set_key(quarnel_t* q, const void* key, size_t length);

/* Keys the component with a typed text of `length` bytes at `text`
 * (UTF-8), by the rule of <quarnel/key_text.h> that every front end uses:
 * its Windows-1252 bytes where every character has one and they cannot
 * be read as UTF-8, its UTF-8 bytes otherwise, and bytes that are not UTF-8
 * as they stand ("Schl\xC3\xBCssel" keys as 53 63 68 6C FC 73 73 65 6C).
 * Where the rule chose Windows-1252, a decryption also tries the UTF-8
 * form (what POSIX tools used), and quarnel_matched_key_form tells which
 * opened the container. Results as quarnel_set_key. */
QUARNEL_API int32_t quarnel_set_key_text(quarnel_t* q, const char* text, size_t length);

/* Which form of the key opened the last container a decryption read:
 * QUARNEL_KEY_FORM_KEY (the key bytes as set), QUARNEL_KEY_FORM_SECOND (the
 * UTF-8 form of a text key), or QUARNEL_KEY_FORM_NONE when neither did. */
#define QUARNEL_KEY_FORM_NONE 0
#define QUARNEL_KEY_FORM_KEY 1
#define QUARNEL_KEY_FORM_SECOND 2
QUARNEL_API int quarnel_matched_key_form(const quarnel_t* q);

/* 1 when the current key gives a weak cipher state (two equal box
 * entries), else 0. */
QUARNEL_API int quarnel_weak_key(const quarnel_t* q);

/* Chained (CBC, non-zero) or plain (0) mode for what is encrypted next. A
 * decryption adopts the container's mode. */
QUARNEL_API void quarnel_set_cbc(quarnel_t* q, int cbc);
/* 1 for chained mode, 0 for plain mode. */
QUARNEL_API int quarnel_cbc(const quarnel_t* q);

/* The chunk size of the containers written next: any value is brought to
 * a multiple of 512 from 1024 to 65536. A decryption adopts the
 * container's buffer size. */
QUARNEL_API void quarnel_set_buffer_size(quarnel_t* q, int32_t size);
/* The buffer size in use. */
QUARNEL_API int32_t quarnel_buffer_size(const quarnel_t* q);

/* How many threads one call may use, the caller's included: 1 (the
 * default) keeps all work on the calling thread, 0 means one per
 * processor the process may run on; values are capped at 64. The bytes and
 * checksums do not depend on it. */
QUARNEL_API void quarnel_set_threads(quarnel_t* q, int32_t threads);
/* The thread count as set. */
QUARNEL_API int32_t quarnel_threads(const quarnel_t* q);

/* Whether an output may replace a file of its name: non-zero (the default)
 * replaces it, 0 refuses with QUARNEL_OUTPUT_EXISTS. */
QUARNEL_API void quarnel_set_replace_existing(quarnel_t* q, int replace);

/* Whether an output takes its input's modification time (non-zero): the
 * container of quarnel_encrypt_file the input file's, and every output
 * quarnel_decrypt_file leaves (restored, damaged or salvaged) the
 * container's, to the nanosecond where the system keeps it, set before the
 * output goes to the device, also when it waits for quarnel_place_outputs.
 * A device written directly keeps its own, the stream operations' outputs
 * the time of writing, and a time the system refuses fails nothing. 0 (the
 * default) leaves every output the time of writing. */
QUARNEL_API void quarnel_set_keep_modification_time(quarnel_t* q, int keep);
/* 1 when outputs take their input's modification time, else 0. */
QUARNEL_API int quarnel_keep_modification_time(const quarnel_t* q);

/* Many files: whether the output of quarnel_encrypt_file or
 * quarnel_decrypt_file (at QUARNEL_OK) waits, unnamed and not yet on the
 * device, for quarnel_place_outputs (non-zero), instead of being synced and
 * named as its operation ends (0, the default). Such an operation returns
 * QUARNEL_OK, and quarnel_output_file_name gives the name the output is to
 * take; damaged data is never held back. Outputs still waiting when the
 * handle is freed are removed. Each keeps a file open until its pass. */
QUARNEL_API void quarnel_set_defer_placement(quarnel_t* q, int defer);
/* How many outputs wait. */
QUARNEL_API int32_t quarnel_waiting_outputs(const quarnel_t* q);
/* The pass: sends the data of every waiting output to the device at once,
 * waits until each is there, then names each as its operation alone would
 * have. `placed` (if not NULL) is called for each, in the order the
 * operations ended, with the name, QUARNEL_OK or the output's failure
 * (QUARNEL_CANNOT_CREATE_OUTPUT with the system's error code, 0 when a
 * read-only file has the name by then, or QUARNEL_OUTPUT_EXISTS), and
 * `user`; a failed output is removed. Returns
 * QUARNEL_OK when every output took its name, else the first failure;
 * QUARNEL_BUSY from inside a running operation, which places nothing. */
typedef void (*quarnel_placed_fn)(void* user, const char* name, int32_t result, int32_t system_error);
QUARNEL_API int32_t quarnel_place_outputs(quarnel_t* q, quarnel_placed_fn placed, void* user);

/* Called after each chunk of a file, stream or memory operation with the
 * position in percent (a decryption may pass values above 100), and with
 * 100 at the end. `user` is passed through unchanged. A NULL `progress`
 * detaches the callback. Set while an operation runs (from its callback or
 * another thread), it takes effect when that operation ends. */
typedef void (*quarnel_progress_fn)(void* user, int32_t position);
QUARNEL_API void quarnel_set_progress(quarnel_t* q, quarnel_progress_fn progress, void* user);

/* Called, beside the percent callback, after each chunk that a file,
 * stream or memory operation writes and once at its end, with the plain
 * bytes done and the plain size the operation knows (the input's when
 * encrypting, the recorded one when decrypting): counts for a rate or the
 * time left. `done` only grows within one operation; a damaged container
 * may stop short of `total` or pass it. `user` is passed through
 * unchanged; a NULL `progress` detaches the callback. Set while an
 * operation runs (from its callback or another thread), it takes effect
 * when that operation ends. */
typedef void (*quarnel_byte_progress_fn)(void* user, int64_t done, int64_t total);
QUARNEL_API void quarnel_set_byte_progress(quarnel_t* q, quarnel_byte_progress_fn progress, void* user);

/* Stops the running operation of `q`: it returns QUARNEL_STOPPED within
 * one batch of its data, leaving no named output and no temporary file.
 * The one call meant to come from another thread, and safe from the
 * operation's own callbacks too; with no operation running it does
 * nothing, and it never reaches the next operation. A read or write
 * callback that blocks is not woken: the operation stops once it returns.
 * quarnel_place_outputs is not stopped, so each of its outputs ends
 * complete under its name or absent. NULL does nothing. */
QUARNEL_API void quarnel_stop(quarnel_t* q);

/* Encrypts or decrypts `length` bytes at `data` in place: whole 8-byte
 * blocks are enciphered, the last length mod 8 bytes stay plain. Each call
 * starts a new chain and new checksums (see quarnel_plain_crc). 0 on
 * success; QUARNEL_INVALID_ARGUMENT for a NULL `q`, or a NULL `data` with a
 * length above 0; QUARNEL_OUT_OF_MEMORY when threads cannot be started. */
QUARNEL_API int32_t quarnel_encrypt_block(quarnel_t* q, void* data, int32_t length);
QUARNEL_API int32_t quarnel_decrypt_block(quarnel_t* q, void* data, int32_t length);

/* Encrypts the file `infile` into the container `outfile`, which appears
 * only once it is complete; on failure an existing `outfile` is untouched.
 * Returns a result code. */
QUARNEL_API int32_t quarnel_encrypt_file(quarnel_t* q, const char* infile, const char* outfile);

/* Decrypts the container `infile` into `outfile`; NULL or "" restores under
 * the last component of the stored name, in the container's folder.
 * Damaged data (6, 7) never replaces an existing file: it goes to
 * "<outfile>.damaged" (see quarnel_output_file_name). Returns a result
 * code. */
QUARNEL_API int32_t quarnel_decrypt_file(quarnel_t* q, const char* infile, const char* outfile);

/* One hole of a salvaged output: a stretch of the plain file that a bad
 * record could not give back as it was written. */
typedef struct quarnel_salvage_hole {
  int64_t plain_offset;     /* where the hole starts in the plain file */
  int32_t plain_length;     /* how many plain bytes it covers */
  int64_t container_offset; /* where its record starts in the container */
  int repaired;             /* 1: only the chunk length was bad; the data was deciphered */
} quarnel_salvage_hole_t;

/* What a salvage gave back. */
typedef struct quarnel_salvage {
  int past_damage;   /* 1 when the records after the first bad one were restored */
  int writer_layout; /* 0 when the records after the bad one do not fit a writer's layout */
  int64_t salvaged;  /* plain bytes that came from the container */
  int64_t damage_at; /* where the first bad record starts in the container, -1 for none */
  size_t holes;      /* how many holes `hole` was called for */
} quarnel_salvage_t;
typedef void (*quarnel_hole_fn)(void* user, const quarnel_salvage_hole_t* hole);

/* As quarnel_decrypt_file with salvage on, going on past a bad record (a
 * chunk length out of range, or a record that cannot be read) when the
 * records after it fit a writer's layout and `outfile` is a file: each
 * later record at its own offset, zeros in each hole. `hole` (if not NULL)
 * is called for each hole in order; `outcome` (if not NULL) gets the
 * summary. Returns the damage's result code, as quarnel_decrypt_file. */
QUARNEL_API int32_t quarnel_salvage_file(quarnel_t* q, const char* infile, const char* outfile,
                                         quarnel_salvage_t* outcome, quarnel_hole_fn hole, void* user);

/* What quarnel_rekey_file takes from the handle instead of from the old
 * container, or-ed together; 0 keeps the old container's mode, buffer size
 * and date. */
#define QUARNEL_REKEY_NEW_MODE 1        /* the handle's mode (quarnel_set_cbc) */
#define QUARNEL_REKEY_NEW_BUFFER_SIZE 2 /* the handle's buffer size */
#define QUARNEL_REKEY_NEW_DATE 4        /* the time of rekeying */
#define QUARNEL_REKEY_READ_ONLY_TOO 8   /* a read-only container may be replaced in its place */
#define QUARNEL_REKEY_OLD_KEY_BYTES 16  /* `old_key` is key bytes, as quarnel_set_key takes them */
#define QUARNEL_SAME_KEY 19             /* quarnel_rekey_file: the new key keys the cipher as the old */

/* Enciphers the container `infile` again under the handle's key, into
 * `outfile`, which may be `infile` itself (it is then replaced). The old
 * key is the `old_key_length` bytes at `old_key`: a typed text by the key
 * rule, both of whose forms are tried (see quarnel_set_key_text), unless
 * QUARNEL_REKEY_OLD_KEY_BYTES. The plain bytes pass through memory alone,
 * locked where the system allows it and wiped. The new container records
 * the old one's stored name bytes, plain size and attributes, and its mode,
 * buffer size and date unless `options` says otherwise; it gets the old
 * file's permission bits and group (its owner where allowed), and its
 * modification time with quarnel_set_keep_modification_time. It takes its
 * name only once the old container read to its end with both checksums
 * right and the new one is complete: on any failure nothing named
 * `outfile` changed and nothing is left. Returns the decryption's result
 * when that failed, else the encryption's; QUARNEL_SAME_KEY when the new
 * key keys the cipher as the form of the old key that opened it. */
QUARNEL_API int32_t quarnel_rekey_file(quarnel_t* q, const char* infile, const char* outfile,
                                       const void* old_key, size_t old_key_length, int32_t options);

/* Where the last quarnel_encrypt_file or quarnel_decrypt_file left its
 * output, "" for none. */
QUARNEL_API const char* quarnel_output_file_name(const quarnel_t* q);

/* A container of the `size` bytes at `data`, recording `name` (NULL is "";
 * at most 256 bytes in its stored form, else QUARNEL_NAME_TOO_LONG), the
 * attributes of a normal file and the current time. On success *out points
 * to the container's *out_size bytes, which the caller frees with
 * quarnel_release; on any failure *out is NULL and *out_size 0. */
QUARNEL_API int32_t quarnel_encrypt_bytes(quarnel_t* q, const void* data, size_t size, const char* name,
                                          uint8_t** out, size_t* out_size);

/* As quarnel_encrypt_bytes, recording the given attribute bits and date
 * (see quarnel_now) instead. */
QUARNEL_API int32_t quarnel_encrypt_bytes_as(quarnel_t* q, const void* data, size_t size, const char* name,
                                             int32_t attributes, double date, uint8_t** out,
                                             size_t* out_size);

/* The plain bytes of the container of `size` bytes at `data`. At 0, and at
 * 6 or 7 (damaged: the caller decides what to do with them), *out points to
 * the *out_size plain bytes, which the caller frees with quarnel_release;
 * at any other code *out is NULL and *out_size 0. A successful result with
 * no plain bytes may give a non-NULL *out of size 0, to be released too. */
QUARNEL_API int32_t quarnel_decrypt_bytes(quarnel_t* q, const void* data, size_t size, uint8_t** out,
                                          size_t* out_size);

/* Frees what quarnel_encrypt_bytes or quarnel_decrypt_bytes handed out.
 * NULL does nothing. */
QUARNEL_API void quarnel_release(void* bytes);

/* A caller's source of bytes: reads up to `count` bytes into `area` and
 * returns how many it read, 0 at the end, or -1 when reading fails. Fewer
 * bytes than asked are fine (as read(2) gives from a pipe): the source is
 * asked again. A count above `count` or below -1 is a failed read. */
typedef int32_t (*quarnel_read_fn)(void* user, void* area, int32_t count);
/* A caller's sink of bytes: writes all `count` bytes at `area`; returns 0
 * on success, anything else when they cannot all be written. */
typedef int (*quarnel_write_fn)(void* user, const void* area, size_t count);

/* Writes a container of the bytes that `read` gives to `write`, recording
 * `name` (NULL is ""), `size`, `attributes` and `date` (see quarnel_now).
 * `size` must be what the source holds; -1 means not known (a pipe): the
 * bytes are then first spooled to a temporary file. Returns a result
 * code. */
QUARNEL_API int32_t quarnel_encrypt_stream(quarnel_t* q, quarnel_read_fn read, void* read_user,
                                           quarnel_write_fn write, void* write_user, const char* name,
                                           int64_t size, int32_t attributes, double date);

/* Reads a container from `read` and writes its plain bytes to `write` as
 * its records come. Damage (6, 7) is known only at the end, when the plain
 * bytes have been written. Returns a result code. */
QUARNEL_API int32_t quarnel_decrypt_stream(quarnel_t* q, quarnel_read_fn read, void* read_user,
                                           quarnel_write_fn write, void* write_user);

/* The stored name in the container `infile` (its bytes up to the first
 * zero byte), or "" when `infile` is no container. No key is needed. The
 * container's date then shows in quarnel_encryption_date. */
QUARNEL_API const char* quarnel_original_file_name(quarnel_t* q, const char* infile);

/* What a container's header says, read without the key. */
typedef struct quarnel_info {
  int cbc;                /* 1 when the mode tag is "CBC"; anything else is plain mode */
  double encryption_date; /* a day count, as quarnel_encryption_date */
  int32_t plain_size;
  int32_t attributes;     /* as recorded */
  int32_t buffer_size;    /* as recorded, even one a reader refuses */
  int64_t container_size; /* the file's size, -1 when the system cannot tell */
  int32_t system_error;   /* the system's error code when the file could not be opened */
  size_t stored_name_length;
  char stored_name[257]; /* as recorded, up to its first zero byte, zero-terminated */
} quarnel_info_t;

/* Reads the header of the container `infile` into `*info`, no key needed.
 * 0; QUARNEL_CANNOT_OPEN_INPUT (with info->system_error);
 * QUARNEL_NOT_A_CONTAINER; QUARNEL_HEADER_CUT_SHORT, also for a file that
 * ends inside the key check (container_size below 16);
 * QUARNEL_NAME_LENGTH_OUT_OF_RANGE. The fields read before a failure are
 * filled, the others are 0. */
QUARNEL_API int32_t quarnel_read_info(const char* infile, quarnel_info_t* info);

/* The name the last decryption read from its header, as stored ("" before
 * one was read); *length (when not NULL) receives its length in bytes,
 * which counts any zero byte inside it. */
QUARNEL_API const char* quarnel_stored_name(const quarnel_t* q, size_t* length);

/* The same name in this system's form: UTF-8 on POSIX (a stored name that
 * is not valid UTF-8 is read as Windows-1252). */
QUARNEL_API const char* quarnel_local_name(quarnel_t* q);

/* The local form of any stored name of `length` bytes. */
QUARNEL_API const char* quarnel_local_file_name(quarnel_t* q, const char* stored, size_t length);

/* What the last operation found or wrote: the plain size, the container's
 * size, the checksums over the plain and the cipher bytes, and the
 * encryption date (a day count, day 0 being 30 December 1899, the fraction
 * the local time of day). */
QUARNEL_API int32_t quarnel_plain_size(const quarnel_t* q);
QUARNEL_API int32_t quarnel_encrypted_size(const quarnel_t* q);
QUARNEL_API int32_t quarnel_plain_crc(const quarnel_t* q);
QUARNEL_API int32_t quarnel_encrypted_crc(const quarnel_t* q);
QUARNEL_API double quarnel_encryption_date(const quarnel_t* q);

/* The current local date and time as such a day count. */
QUARNEL_API double quarnel_now(void);

/* What a result code means, in a few lower-case words ("wrong key");
 * "unknown result" for a code that has none. The text is static. */
QUARNEL_API const char* quarnel_result_message(int32_t code);

/* The system's error code (errno on POSIX, GetLastError on Windows) of the
 * system call whose failure made the last operation fail, 0 when none did. */
QUARNEL_API int32_t quarnel_system_error(const quarnel_t* q);

/* The system's words for such a code, zero-terminated in `buffer` of `size`
 * bytes, cut to fit; returns the full length in bytes without the zero, so
 * a larger buffer can be tried. "" for 0. */
QUARNEL_API size_t quarnel_system_error_message(int32_t code, char* buffer, size_t size);

/* 1 when the last operation failed (QUARNEL_CANNOT_CREATE_OUTPUT) in its
 * spool of a stream of unknown size rather than in its output, else 0. */
QUARNEL_API int quarnel_spool_failed(const quarnel_t* q);

/* The folder such a stream is spooled in (TMPDIR, else /tmp; on Windows
 * the system's temporary folder), in `buffer` as
 * quarnel_system_error_message gives its words; "" when the system cannot
 * tell. */
QUARNEL_API size_t quarnel_spool_folder(char* buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
