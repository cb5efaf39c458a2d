// The self-update commands: a page hands over an installer in base64 pieces, then starts it.
//
// They run code that the page hands over, so the caller refuses them, before reading any
// argument, unless the calling window shows the application's own page; it answers
// kUpdateNotOwnPage then.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/update/update_installer.h"
#include "shell/update/update_progress.h"
#include "shell/update/update_slot.h"
#include "webshell/reply.h"

namespace kolmi::shell {

inline constexpr const char* kUpdateNotOwnPage = "update: not the application's own page";
inline constexpr const char* kUpdateHeldElsewhere = "update: another instance is downloading this installer";

// Creates the download file empty, holds it for this instance and points the slot at
// it; answers its path. A name that another instance holds: kUpdateHeldElsewhere.
webshell::Reply kolmi_update_begin(UpdateSlot& slot, std::string_view filename, std::uint64_t total);

// Appends one decoded piece, reports progress after releasing the lock; answers `received`.
webshell::Reply kolmi_update_chunk(UpdateSlot& slot, std::string_view data, const ProgressSink& progress);

// Checks the download is complete and still the file this instance wrote, starts the
// installer and schedules the exit; answers its path.
webshell::Reply kolmi_update_install(UpdateSlot& slot, const ExitScheduler& exit);

}  // namespace kolmi::shell
