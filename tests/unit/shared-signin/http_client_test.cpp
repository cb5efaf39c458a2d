// The body cap on a reply that declares no length, against a plain local socket server
// that streams for as long as the client reads.
#include "shared_signin/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

constexpr std::size_t k100MiB = 100 * 1024 * 1024;

// Answers one request with a close-delimited body of up to 100 MiB.
class StreamingServer {
 public:
  StreamingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StreamingServer() {
    finish();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Waits for the server to stop sending and gives the number of body bytes it sent.
  std::size_t finish() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    return sent_.load();
  }

 private:
  void serve() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[";
    ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk(64 * 1024, ' ');
    while (sent_ < k100MiB) {
      const ssize_t put = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (put <= 0) break;
      sent_ += static_cast<std::size_t>(put);
    }
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

TEST(HttpClientTest, ABodyWithoutALengthIsCutOffAtTheCap) {
  testing::ScopedEnv env;
  for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) env.set(proxy, std::nullopt);
  StreamingServer server;
  auto client = signin_http_client();
  auto response = client.post_json(server.url(), nlohmann::json::object());
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->read_body(), std::nullopt);
  response = Unexpected(NetFailure::Unavailable);  // drops the connection
  EXPECT_LT(server.finish(), k100MiB / 2) << "the client kept reading past its cap";
}

}  // namespace
}  // namespace kolmi::shared_signin
