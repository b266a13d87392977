#include "native/scheme_responder.hpp"

#include <utility>

namespace kq::native {

OnceSchemeResponder::OnceSchemeResponder(Platform& platform,
                                         std::shared_ptr<PendingSchemeRequest> request)
    : platform_(platform), request_(std::move(request)) {}

OnceSchemeResponder::~OnceSchemeResponder() {
  if (done_.exchange(true)) return;
  // Never answered (a dropped request): failed, so that the toolkit lets go of it.
  platform_.on_main([request = std::move(request_)] {
    if (request->outstanding()) request->fail();
    request->release();
  });
}

void OnceSchemeResponder::respond(http::Response response) {
  if (done_.exchange(true)) return;
  platform_.on_main([request = std::move(request_), r = std::move(response)]() mutable {
    if (request->outstanding()) request->finish(std::move(r));
    request->release();
  });
}

}  // namespace kq::native
