// Two operations bounded at once on one bus: a prompt of the one lifts its own bound alone,
// and a fresh bound follows the prompt's answer. The prompt is a stand-in object on the
// session bus that completes when the test says so; the service is the sandbox's keyring.
#include "shared_signin/secret_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/glib_handle.h"

namespace kolmi::shared_signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both bounds use the same limit, which lets the test draw conclusions from the order in which
// they run out.
constexpr auto kLimit = 2000ms;
constexpr const char* kPromptPath = "/org/kolmi/test/prompt";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
// GDBus needs this description to register the object; calls to methods not listed here would be
// rejected before they reach the handler.
constexpr const char* kPromptXml =
    "<node><interface name='org.freedesktop.Secret.Prompt'>"
    "<method name='Prompt'><arg type='s' name='window' direction='in'/></method>"
    "<method name='Dismiss'/>"
    "<signal name='Completed'><arg type='b'/><arg type='v'/></signal>"
    "</interface></node>";

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

// Polls every 5 ms. The state is looked at before the clock, so a cancellation that has already
// happened counts even when no time is left.
bool cancelled_within(GCancellable* cancellable, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!g_cancellable_is_cancelled(cancellable)) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Answers Prompt at once and sends Completed on `complete()`, from a connection and a
// thread of its own.
class StandInPrompt {
 public:
  StandInPrompt() {
    std::promise<std::string> named;
    auto name = named.get_future();
    thread_ = std::thread([this, named = std::move(named)]() mutable { serve(named); });
    // Blocks until serve() has registered the object and set the connection, so complete() can use
    // the connection as soon as the constructor returns.
    name_ = name.get();
  }
  ~StandInPrompt() {
    // The loop has to be stopped before the join, or the thread would run on and the join never
    // return. The loop itself is released later, with the members.
    if (loop_) g_main_loop_quit(loop_.get());
    thread_.join();
  }

  const std::string& name() const { return name_; }
  bool shown_within(std::chrono::milliseconds limit) {
    // A promise hands out its future once, so a second call on the same object would throw.
    return shown_.get_future().wait_for(limit) == std::future_status::ready;
  }
  void complete() {
    // FALSE says that the prompt was not dismissed. The empty string is the result, of the type
    // that show() asks for. With no destination the signal goes to every listener on the bus.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, kPromptPath, kPromptInterface, "Completed",
                                  g_variant_new("(bv)", FALSE, g_variant_new_string("")), nullptr);
  }

 private:
  void serve(std::promise<std::string>& named) {
    ContextPtr context(g_main_context_new());
    // Must come before the object is registered: GDBus delivers its method calls to the context
    // that is the thread's default at that time, here the one that loop_ runs.
    g_main_context_push_thread_default(context.get());
    loop_.reset(g_main_loop_new(context.get(), FALSE));
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    connection_ = adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(g_dbus_node_info_new_for_xml(kPromptXml, nullptr));
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer self) {
          g_dbus_method_invocation_return_value(invocation, nullptr);
          if (std::string(method) == "Prompt") static_cast<StandInPrompt*>(self)->shown_.set_value();
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_.get(), kPromptPath, node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // Published last, since a caller who knows the name may call at once and must find the object
    // there.
    named.set_value(g_dbus_connection_get_unique_name(connection_.get()));
    g_main_loop_run(loop_.get());
    // Dropped on the thread that used it, before its context is taken down.
    connection_.reset();
    g_main_context_pop_thread_default(context.get());
  }

  struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* node) const { g_dbus_node_info_unref(node); }
  };
  struct LoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
  };
  std::thread thread_;
  std::unique_ptr<GMainLoop, LoopUnref> loop_;
  GObjectPtr<GDBusConnection> connection_;
  std::string name_;
  std::promise<void> shown_;
};

// libsecret's blocking calls show their prompts through the one function or the other.
bool show(SecretService* service, SecretPrompt* prompt, bool blocking) {
  GVariant* result = nullptr;
  // Both branches return once the prompt has completed, with a null result if it was dismissed or
  // failed.
  if (blocking) {
    result = secret_service_prompt_sync(service, prompt, nullptr, G_VARIANT_TYPE_STRING, nullptr);
  } else {
    // The answer of the asynchronous call arrives in the context that is the thread's default when
    // the call starts. A context of its own lets the loop below wait for it on this thread, with
    // no main loop running elsewhere.
    ContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    struct Answer {
      GVariant* result = nullptr;
      bool done = false;
    } answer;
    secret_service_prompt(
        service, prompt, G_VARIANT_TYPE_STRING, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          answer->result = secret_service_prompt_finish(SECRET_SERVICE(source), res, nullptr);
          answer->done = true;
        },
        &answer);
    while (!answer.done) g_main_context_iteration(context.get(), TRUE);
    // Undoes the push before the context is released at the end of the block.
    g_main_context_pop_thread_default(context.get());
    result = answer.result;
  }
  if (result) g_variant_unref(result);
  return result != nullptr;
}

// The parameter chooses the branch of show(): true for the blocking call, false for the
// asynchronous one.
class SecretDeadlineTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(BlockingAndNot, SecretDeadlineTest, ::testing::Bool());

TEST_P(SecretDeadlineTest, OnlyTheOperationsOwnPromptLiftsItsBoundUntilTheAnswer) {
  if (!std::getenv("KOLMI_TEST_SANDBOX")) GTEST_SKIP() << "needs the session bus of tests/e2e/sandbox";
  StandInPrompt stand_in;
  GObjectPtr<SecretService> prompting(secret_service_open_sync(prompt_watching_service_type(), nullptr,
                                                               SECRET_SERVICE_NONE, nullptr, nullptr));
  ASSERT_TRUE(prompting);
  GObjectPtr<SecretPrompt> prompt(static_cast<SecretPrompt*>(
      g_initable_new(SECRET_TYPE_PROMPT, nullptr, nullptr, "g-bus-type", G_BUS_TYPE_SESSION, "g-name",
                     stand_in.name().c_str(), "g-object-path", kPromptPath, "g-interface-name", kPromptInterface,
                     nullptr)));
  ASSERT_TRUE(prompt);

  // Starts before `others` with the same limit, so without a prompt this bound would run out
  // first.
  SecretDeadline own(kLimit);
  own.watch_prompts(prompting.get());
  // Another operation of the process, begun later, on a service of its own.
  GObjectPtr<SecretService> other(secret_service_open_sync(prompt_watching_service_type(), nullptr,
                                                           SECRET_SERVICE_NONE, nullptr, nullptr));
  ASSERT_TRUE(other);
  SecretDeadline others(kLimit);
  others.watch_prompts(other.get());
  // show() blocks until the prompt is answered, so it runs on a thread of its own while the test
  // watches both bounds.
  auto answered = std::async(std::launch::async, [&] { return show(prompting.get(), prompt.get(), GetParam()); });

  ASSERT_TRUE(stand_in.shown_within(10s));
  EXPECT_TRUE(cancelled_within(others.cancellable(), 10s));
  // `others` has run out by now, and `own` began earlier, so it can still be open only because its
  // prompt lifted the bound.
  EXPECT_FALSE(g_cancellable_is_cancelled(own.cancellable()));

  // Read before the signal is sent, so the time measured below cannot come out shorter than the
  // real one.
  const auto answer = Clock::now();
  stand_in.complete();
  ASSERT_TRUE(answered.get());
  EXPECT_TRUE(cancelled_within(own.cancellable(), 10s));
  // The new bound is a full 2000 ms from the answer. One that merely resumed with the time left
  // over from before the prompt would run out sooner and fail here.
  EXPECT_GE(Clock::now() - answer, kLimit);
}

}  // namespace
}  // namespace kolmi::shared_signin
