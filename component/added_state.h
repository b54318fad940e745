// What a component holds beyond the fields its design declares: the
// object's last pointer leads here (see <quarnel/quarnel.h>). State the
// component gains goes into this struct, never into the class, so that the
// class's layout stays as it is; a new field takes its default here, and
// AddedState::defaults() is what a component reads before it has one.
#pragma once

#include <quarnel/key_text.h>
#include <quarnel/progress_bar.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "component/waiting_outputs.h"
#include "platform/worker_pool.h"

namespace quarnel::component {

struct AddedState {
  std::string FOutputFileName;
  std::string FStoredName;    // up to its first zero byte, as StoredName gives it
  std::string FRecordedName;  // all n bytes the header records, zero bytes too
  std::int32_t FThreadCount = 1;
  std::int32_t FSystemError = 0;
  bool FSpoolFailed = false;
  bool FReplaceExisting = true;
  bool FFollowOutputLinks = true;
  bool FSalvage = false;
  bool FDeferPlacement = false;
  bool FKeepModificationTime = false;
  bool FRecordNamesInUtf8 = false;
  bool FAcceptFileSystemModes = false;
  TByteProgress* FByteProgress = nullptr;          // not owned, as the bar
  std::unique_ptr<WaitingOutputs> FWaiting;        // only once an output has waited
  std::unique_ptr<platform::WorkerPool> FWorkers;  // only once a call has used threads
  bool FBusy = false;                              // an operation is running
  // Raised by Stop from any thread; each operation lowers it as it starts.
  std::atomic<bool> FStopRequested{false};
  std::string FSecondKey;         // the UTF-8 form of a text key, "" for none
  bool FBoxesHoldSecond = false;  // the second form's state, until the operation ends
  // RekeyFile: records of a plain-mode container go through the plain ring
  // even where they could be enciphered again in place (the general way,
  // which the pass in place must match byte for byte); and whether the
  // last rekey went in place.
  bool FRekeyThroughRing = false;
  bool FRekeyedInPlace = false;
  KeyForm FMatchedKeyForm = KeyForm::None;
  // Property writes made while an operation runs, for its end.
  struct DeferredWrites {
    std::optional<std::int32_t> buffer_size;
    std::optional<bool> cbc_mode;
    std::optional<std::string> key;
    bool key_is_text = false;  // `key` was written as a text, by KeyFromText
    std::optional<TProgressBar*> progress_bar;
    std::optional<TByteProgress*> byte_progress;
    std::optional<std::int32_t> thread_count;
    std::optional<bool> replace_existing;
    std::optional<bool> follow_output_links;
    std::optional<bool> salvage;
    std::optional<bool> defer_placement;
    std::optional<bool> keep_modification_time;
    std::optional<bool> record_names_in_utf8;
    std::optional<bool> accept_file_system_modes;
  };
  DeferredWrites FDeferred;
  std::mutex FDeferredLock;  // a source or sink may write on a worker thread

  // What every field reads as before a component has made its own.
  static const AddedState& defaults() {
    static const AddedState none;
    return none;
  }
};

}  // namespace quarnel::component
