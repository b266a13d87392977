// The responder both backends hand to a scheme handler: it takes the first answer, from any
// thread, and finishes the request on the main thread. A backend supplies only what its toolkit
// does with one request (PendingSchemeRequest).
#pragma once

#include <atomic>
#include <memory>

#include "base/http.hpp"
#include "native/platform.hpp"

namespace kq::native {

// One request of a custom scheme as the toolkit holds it. Every call comes on the main thread,
// and each request sees exactly one of: finish() or fail() while outstanding, then release(); or
// release() alone. Work that the event loop drops after it ended calls nothing, and the object is
// then destroyed on whichever thread dropped it, so the destructor lets go of nothing of the
// toolkit's.
class PendingSchemeRequest {
 public:
  virtual ~PendingSchemeRequest() = default;
  // Whether the toolkit still waits for the answer: the request's web view is there, and the
  // request has not been stopped.
  virtual bool outstanding() const = 0;
  // Hands the toolkit the answer.
  virtual void finish(http::Response response) = 0;
  // Ends the request as a failed load, so that the page's fetch fails.
  virtual void fail() = 0;
  // Lets go of the toolkit's request; the last call.
  virtual void release() = 0;
};

// Answers one request: the first respond() counts and later ones are ignored. Destroyed without an
// answer, it fails the request. Either way the request is finished on the main thread: at once
// when that is where the answer or the destruction happens, else posted.
class OnceSchemeResponder final : public SchemeResponder {
 public:
  OnceSchemeResponder(Platform& platform, std::shared_ptr<PendingSchemeRequest> request);
  ~OnceSchemeResponder() override;
  OnceSchemeResponder(const OnceSchemeResponder&) = delete;
  OnceSchemeResponder& operator=(const OnceSchemeResponder&) = delete;

  void respond(http::Response response) override;

 private:
  Platform& platform_;
  std::shared_ptr<PendingSchemeRequest> request_;  // until the answer or the failure takes it
  std::atomic<bool> done_{false};
};

}  // namespace kq::native
