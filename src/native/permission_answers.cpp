#include "native/permission_answers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kq::native {

namespace {

namespace json = boost::json;

struct KindText {
  PermissionKind kind;
  std::string_view name;
  std::string_view question;
};

constexpr std::array<KindText, 12> kKinds{{
    {PermissionKind::Notifications, "notifications", "show notifications"},
    {PermissionKind::Microphone, "microphone", "use your microphone"},
    {PermissionKind::Camera, "camera", "use your camera"},
    {PermissionKind::MicrophoneAndCamera, "microphone-and-camera",
     "use your microphone and camera"},
    {PermissionKind::Screen, "screen", "see your screen"},
    {PermissionKind::Location, "location", "know your location"},
    {PermissionKind::ClipboardRead, "clipboard-read", "see text and images you copied"},
    {PermissionKind::DeviceInfo, "device-info", "know the names of your cameras and microphones"},
    {PermissionKind::ProtectedMedia, "protected-media", "play protected content"},
    {PermissionKind::PointerLock, "pointer-lock", "hide and lock your pointer"},
    {PermissionKind::StorageAccess, "storage-access", "use its data on other sites"},
    {PermissionKind::MediaPlugins, "media-plugins", "install a media plugin"},
}};

const KindText& text_of(PermissionKind kind) {
  for (const KindText& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds.front();
}

}  // namespace

std::string_view permission_name(PermissionKind kind) {
  return text_of(kind).name;
}

std::optional<PermissionKind> permission_kind_named(std::string_view name) {
  for (const KindText& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

std::string_view permission_question(PermissionKind kind) {
  return text_of(kind).question;
}

std::string permission_prompt(std::string_view origin, PermissionKind kind) {
  std::string out(origin);
  out += " wants to ";
  out += permission_question(kind);
  out += '.';
  return out;
}

PermissionAnswerMap read_permission_answers(std::string_view text) {
  PermissionAnswerMap out;
  std::error_code ec;
  const json::value root = json::parse(text, ec);
  if (ec || !root.is_object()) return out;
  for (const auto& [origin, kinds] : root.get_object()) {
    if (origin.empty() || !kinds.is_object()) continue;
    for (const auto& [name, allowed] : kinds.get_object()) {
      const auto kind = permission_kind_named(name);
      if (kind && allowed.is_bool()) out[{std::string(origin), *kind}] = allowed.get_bool();
    }
  }
  return out;
}

std::string write_permission_answers(const PermissionAnswerMap& answers) {
  json::object root;
  for (const auto& [key, allowed] : answers) {
    json::value& kinds = root[key.first];
    if (!kinds.is_object()) kinds = json::object();
    kinds.get_object()[permission_name(key.second)] = allowed;
  }
  return json::serialize(root);
}

PermissionAnswers::PermissionAnswers(std::filesystem::path file) : file_(std::move(file)) {
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  answers_ = read_permission_answers(text);
}

PermissionAnswers::Next PermissionAnswers::request(const std::string& origin, PermissionKind kind,
                                                   Answered done) {
  if (const auto known = remembered(origin, kind)) {
    done(*known);
    return Next::Answered;
  }
  auto& waiting = pending_[{origin, kind}];
  waiting.push_back(std::move(done));
  return waiting.size() == 1 ? Next::Ask : Next::Waiting;
}

void PermissionAnswers::answer(const std::string& origin, PermissionKind kind, bool allowed) {
  answers_[{origin, kind}] = allowed;
  save();
  const auto at = pending_.find({origin, kind});
  if (at == pending_.end()) return;
  // A waiting request's answer may start another request: the list is taken out first.
  const std::vector<Answered> waiting = std::move(at->second);
  pending_.erase(at);
  for (const Answered& done : waiting) done(allowed);
}

std::optional<bool> PermissionAnswers::remembered(const std::string& origin,
                                                  PermissionKind kind) const {
  const auto at = answers_.find({origin, kind});
  if (at == answers_.end()) return std::nullopt;
  return at->second;
}

std::vector<std::string> PermissionAnswers::origins(PermissionKind kind, bool allowed) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : answers_)
    if (key.second == kind && value == allowed) out.push_back(key.first);
  return out;
}

bool PermissionAnswers::asking(const std::string& origin, PermissionKind kind) const {
  return pending_.count({origin, kind}) != 0;
}

void PermissionAnswers::clear() {
  answers_.clear();
  if (file_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(file_, ec);
}

// Written whole to a file beside it and renamed over it, so that a crash leaves the old answers
// or the new ones; a file that cannot be written leaves the answers for this run only.
void PermissionAnswers::save() const {
  if (file_.empty()) return;
  const std::string text = write_permission_answers(answers_);
  const std::string temporary = file_.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (std::size_t written = 0; ok && written < text.size();) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::rename(temporary.c_str(), file_.c_str()) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr,
                 "KarvelQorva: the answers to permission requests cannot be kept in %s: %s\n",
                 file_.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
  }
}

}  // namespace kq::native
