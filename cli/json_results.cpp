#include "cli/json_results.h"

#include <quarnel/date_time.h>
#include <quarnel/file_names.h>
#include <quarnel/result.h>

#include <cmath>
#include <cstdio>

#include "cli/commands.h"
#include "cli/salvage.h"

namespace quarnel::cli {

namespace {

// The outcome of a file that went well, and the summary's count of them.
const char* done_name(Work work) {
  switch (work) {
    case Work::Encrypt:
      return "encrypted";
    case Work::Decrypt:
      return "restored";
    case Work::Rekey:
      return "rekeyed";
    case Work::Verify:
      break;
  }
  return "verified";
}

}  // namespace

const char* outcome_name(Work work, int status, bool salvaged) {
  if (status == Ok) return done_name(work);
  if (work != Work::Encrypt && is_damage(status)) return salvaged ? "salvaged" : "damaged";
  if (status == BadBufferSize && work != Work::Encrypt) return "damaged";
  if (status == WrongKey) return "wrong_key";
  if (status == NotAContainer) return "not_a_container";
  if (status == kCannotCreate) return "exists";
  if (status == OutputExists) return "taken";
  if (status == Stopped) return "stopped";
  return "failed";
}

JsonObject file_result(Work work, const FileResult& r) {
  JsonObject o;
  o.name("file", r.file);
  if (work != Work::Verify) o.name_or_null("output", r.output);
  o.number("status", r.removal_failed && r.status == Ok ? CannotCreateOutput : r.status)
      .text("outcome", r.same_output ? "same_output" : outcome_name(work, r.status, r.salvaged));
  if (r.error.empty()) {
    o.null("error");
  } else {
    o.text("error", r.error);
  }
  // Microseconds are more than any caller needs of a file's time.
  o.number_or_null("plain_size", r.plain_size).real("seconds", std::round(r.seconds * 1e6) / 1e6);
  if (work != Work::Encrypt) {
    if (r.key_form == nullptr) {
      o.null("key_form");
    } else {
      o.text("key_form", r.key_form);
    }
  }
  if (r.holes) {
    std::vector<JsonObject> holes;
    for (const SalvageHole& h : *r.holes)
      holes.push_back(JsonObject()
                          .number("plain_offset", h.PlainOffset)
                          .number("plain_length", h.PlainLength)
                          .number("container_offset", h.ContainerOffset)
                          .boolean("repaired", h.Repaired));
    o.objects("holes", holes);
  }
  if (work != Work::Verify) o.boolean("removed", r.removed);
  return o;
}

JsonObject skipped_result(const std::string& file, const std::string& reason) {
  return JsonObject().name("file", file).number("status", 0).text("outcome", "skipped").text("error", reason);
}

JsonObject summary_result(Work work, const RunCounts& c, int status) {
  const char* done = done_name(work);
  return JsonObject().object("summary", JsonObject()
                                            .number(done, c.done)
                                            .number("damaged", c.damaged)
                                            .number("kept", c.kept)
                                            .number("wrong_key", c.wrong_key)
                                            .number("skipped", c.skipped)
                                            .number("failed", c.failed)
                                            .number("stopped", c.stopped)
                                            .number("status", status)
                                            .number("removed", c.removed));
}

JsonObject info_result(const std::string& file, const ContainerInfo& f) {
  const std::string restored = quarnel::restored_file_name("", f.stored_name);
  JsonObject o;
  o.name("file", file)
      .name("name", quarnel::local_file_name(f.stored_name))
      .text("stored_name_bytes", hex_bytes(f.stored_name))
      .name_or_null("restores_as", restored.empty() ? std::nullopt : std::optional<std::string>(restored));
  // The stored local time as it stands: the container records no offset.
  if (const auto t = quarnel::decode_date_time(f.encryption_date)) {
    char s[40];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour,
                  t->minute, t->second, t->millisecond);
    o.text("encrypted", std::string_view(s)).real("encrypted_days", f.encryption_date);
  } else {
    o.null("encrypted").null("encrypted_days");
  }
  return o.text("mode", f.chained ? "chained" : "plain")
      .number("plain_size", f.plain_size)
      .number("buffer_size", f.buffer_size)
      .number("attributes", f.attributes)
      .number("container_size", f.container_size);
}

JsonObject info_failure(const std::string& file, int status, const std::string& error) {
  const char* outcome = status == NotAContainer ? "not_a_container"
                        : is_damage(status)     ? "damaged"
                                                : "failed";
  return JsonObject()
      .name("file", file)
      .number("status", status)
      .text("outcome", outcome)
      .text("error", error);
}

}  // namespace quarnel::cli
