// The page's sign-in commands. The state is read within the call; mint, share and the
// two forget commands run as tasks whose blocking work goes to the blocking pool.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "url/address.h"
#include "webshell/call.h"
#include "webshell/window.h"

namespace kolmi::signin {

// What the commands take from the shell: its own-page rule, and the panel address that
// forget-here sends its window to.
struct SigninShell {
  std::function<bool(const webshell::Window&)> is_own_page;
  url::Address panel_address;
};

// Takes the call when it names one of the five sign-in commands and answers it (now, or
// from its task); false, with the call left untouched, for any other name.
bool take_signin_command(webshell::Call& call, const SigninShell& shell);
// The five names `take_signin_command` takes.
std::vector<std::string_view> signin_command_names();

void signin_state_reply(webshell::Call call, const SigninShell& shell);
void spawn_signin_mint(webshell::Call call, SigninShell shell);
void spawn_signin_share(webshell::Call call, SigninShell shell);
void spawn_signin_forget(webshell::Call call);
void spawn_signin_forget_here(webshell::Call call, SigninShell shell);

}  // namespace kolmi::signin
