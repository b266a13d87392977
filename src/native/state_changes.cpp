#include "native/state_changes.hpp"

namespace kq::native {

void StateChanges::request(Change change) {
  if (gone_) return;
  queue_.push_back(std::move(change));
  if (awaited_ == StateNotice::None && !asking_) next();
}

void StateChanges::next() {
  while (!gone_ && !queue_.empty()) {
    Change change = std::move(queue_.front());
    queue_.pop_front();
    asking_ = true;
    noticed_while_asking_ = StateNotice::None;
    const StateNotice awaited = change();
    asking_ = false;
    if (awaited == StateNotice::None || awaited == noticed_while_asking_ || gone_) continue;
    awaited_ = awaited;
    timer_running_ = true;
    actions_.start_timer(kLongest);
    return;
  }
  for (auto& done : std::exchange(waiting_, {})) done();
}

void StateChanges::noticed(StateNotice notice) {
  if (notice == StateNotice::None) return;
  if (asking_) {
    // AppKit may report a refusal before the call that asked returns.
    noticed_while_asking_ = notice;
    return;
  }
  if (notice != awaited_) return;
  awaited_ = StateNotice::None;
  if (std::exchange(timer_running_, false)) actions_.cancel_timer();
  next();
}

void StateChanges::timer_fired() {
  timer_running_ = false;
  if (awaited_ == StateNotice::None) return;
  awaited_ = StateNotice::None;
  next();
}

void StateChanges::when_applied(std::function<void()> done) {
  if (gone_ || (awaited_ == StateNotice::None && !asking_ && queue_.empty())) return done();
  waiting_.push_back(std::move(done));
}

void StateChanges::window_gone() {
  if (std::exchange(gone_, true)) return;
  queue_.clear();
  awaited_ = StateNotice::None;
  if (std::exchange(timer_running_, false)) actions_.cancel_timer();
  for (auto& done : std::exchange(waiting_, {})) done();
}

}  // namespace kq::native
