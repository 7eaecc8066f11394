// The web socket served in the benchmark's own process, as serve runs it,
// and one whole request on a connection of its own.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "../tests/support/unix_socket.h"
#include "server/serve.h"
#include "server/session.h"
#include "web/pipeline.h"

namespace bench {

// Listens on path and serves it on a thread of its own for the rest of the
// run, with room for `slots` connections at once; false once the reason is
// printed.
inline bool serve_web_socket(const std::shared_ptr<server::SharedState>& shared,
                             const std::shared_ptr<web::WebState>& web, const std::string& path,
                             std::size_t slots) {
  auto listener = server::listen_on_web_socket(path);
  if (!listener) {
    std::fprintf(stderr, "%s\n", listener.error().c_str());
    return false;
  }
  server::AcceptLoop loop{*listener,
                          "web",
                          std::make_shared<server::ConnectionSlots>(slots),
                          server::web_busy_answer(),
                          false,
                          [shared, web](store::Fd& fd) {
                            web::answer_web_connection(fd.get(), shared->mu, shared->st, *web);
                          }};
  std::thread([loop] { server::accept_connections(loop); }).detach();
  return true;
}

using test_support::connect_unix;

}  // namespace bench
