#include "shell/update/update_commands.h"

#include <exception>
#include <string>

#include "base/os_error.h"
#include "shell/update/update_base64.h"
#include "shell/update/update_files.h"
#include "shell/update/update_name.h"

namespace kolmi::shell {
namespace {

const std::string kPoisoned = "state poisoned";
const std::string kNoDownload = "no download in progress";

kolmi::Unexpected<std::string> fail(std::string text) { return kolmi::Unexpected(std::move(text)); }

// A fault that escapes a body leaves the slot poisoned; the page still gets one answer.
template <class Body>
webshell::Reply answered(Body&& body) {
  try {
    return body();
  } catch (const std::exception& fault) {
    return fail(fault.what());
  }
}

}  // namespace

webshell::Reply kolmi_update_begin(UpdateSlot& slot, std::string_view filename, std::uint64_t total) {
  return answered([&]() -> webshell::Reply {
    auto name = clean_installer_name(filename);
    if (!name) return fail(name.error());
    if (!installer_kind(*name)) return fail("unsupported installer kind");

    // Poisoned, the slot tells of no file; the begin still creates its own, as it would.
    auto current = slot.with_data([](UpdateSlotData& data) { return data.file; });
    auto file = begin_download_file(*name, current.value_or(nullptr));
    if (!file) {
      if (!file.error().held_by_another_instance) return fail(os_error_text(file.error().os_error));
      return fail(current ? kUpdateHeldElsewhere : kPoisoned);
    }

    auto answer = slot.with_data([&](UpdateSlotData& data) {
      data = UpdateSlotData{*file, total, 0};
      return path_text((*file)->path());
    });
    if (!answer) return fail(kPoisoned);
    return *answer;
  });
}

webshell::Reply kolmi_update_chunk(UpdateSlot& slot, std::string_view data, const ProgressSink& progress) {
  return answered([&]() -> webshell::Reply {
    const auto bytes = decode_base64_chunk(data);
    if (!bytes) return fail("bad base64");

    auto appended = slot.with_data([&](UpdateSlotData& slot_data) -> kolmi::Expected<UpdateProgress, std::string> {
      if (!slot_data.file) return fail(kNoDownload);
      if (auto written = append_to_download(*slot_data.file, *bytes); !written) {
        return fail(os_error_text(written.error()));
      }
      slot_data.received += bytes->size();
      return UpdateProgress{slot_data.received, slot_data.total, 0};
    });
    if (!appended) return fail(kPoisoned);
    if (!*appended) return fail(appended->error());

    UpdateProgress sent = appended->value();
    sent.percent = progress_percent(sent.received, sent.total);
    if (progress) progress(sent);
    return sent.received;
  });
}

webshell::Reply kolmi_update_install(UpdateSlot& slot, const ExitScheduler& exit) {
  return answered([&]() -> webshell::Reply {
    auto copied = slot.with_data([](UpdateSlotData& data) { return data; });
    if (!copied) return fail(kPoisoned);
    const UpdateSlotData download = *copied;
    if (!download.file) return fail(kNoDownload);

    // While this instance holds the file no other one writes to it; a file in its place
    // under the name is not what this instance wrote.
    const auto size = download_size(*download.file);
    if (!size || *size == 0 || *size != download.received) return fail("incomplete download");
    if (download.total != 0 && download.total != download.received) return fail("size mismatch");

    const std::filesystem::path& path = download.file->path();
    if (auto started = start_installer(path); !started) {
      return fail("Failed to start installer: " + os_error_text(started.error()));
    }
    exit_after_installer(exit);
    return path_text(path);
  });
}

}  // namespace kolmi::shell
