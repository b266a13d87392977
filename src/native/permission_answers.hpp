// What a page may ask of the person: the kinds of permission the web view raises, and the
// person's answers, asked once per kind and origin and kept for the origin across launches.
// WebKit's own answer to every request is "deny", without a word to the person; the program asks
// instead (a dialog of its own), and this policy decides when: a request of a kind an origin has
// an answer for gets that answer at once, one that arrives while the same question is up waits
// for its answer, and only the first asks. So a page that asks on every load or every click meets
// one dialog per kind and origin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kq::native {

// Every kind of request the web views raise.
enum class PermissionKind : std::uint8_t {
  Notifications,        // Notification.requestPermission
  Microphone,           // getUserMedia({audio})
  Camera,               // getUserMedia({video})
  MicrophoneAndCamera,  // getUserMedia({audio, video}), one question for both
  Screen,               // getDisplayMedia
  Location,             // navigator.geolocation
  ClipboardRead,        // navigator.clipboard.read / readText
  DeviceInfo,           // the names of the cameras and microphones (enumerateDevices)
  ProtectedMedia,       // a media key system (encrypted media)
  PointerLock,          // requestPointerLock
  StorageAccess,        // document.requestStorageAccess of an embedded site
  MediaPlugins,         // installing a missing media plugin
};

// The kind's name in the answers file ("notifications", "microphone"...).
std::string_view permission_name(PermissionKind kind);
// The kind named so in the answers file; none for any other text.
std::optional<PermissionKind> permission_kind_named(std::string_view name);
// What the dialog says the site wants to do: "show notifications", "use your microphone"...
std::string_view permission_question(PermissionKind kind);
// The dialog's text for `origin` asking for `kind`: "<origin> wants to <question>."
std::string permission_prompt(std::string_view origin, PermissionKind kind);

// The answers the person gave, per origin and kind: true for Allow.
using PermissionAnswerMap = std::map<std::pair<std::string, PermissionKind>, bool>;

// The answers file's text: {"<origin>": {"<kind name>": true|false, ...}, ...}. Reading treats
// the file as outside input: text that is not a JSON object gives no answers; a member that is
// not an object of booleans, a kind not known and an empty origin are left out, the rest kept.
PermissionAnswerMap read_permission_answers(std::string_view text);
std::string write_permission_answers(const PermissionAnswerMap& answers);

// The pending questions and the remembered answers of one program. Main thread only.
class PermissionAnswers {
 public:
  using Answered = std::function<void(bool allowed)>;
  // Reads `file` (no answers when it is missing or damaged) and writes it after every answer,
  // readable by its owner alone; an empty path keeps the answers in memory only.
  explicit PermissionAnswers(std::filesystem::path file = {});

  enum class Next : std::uint8_t {
    Answered,  // the origin's answer for the kind is known: `done` has run with it
    Waiting,   // the same question is up: `done` runs with its answer
    Ask,       // ask the person, then call answer(); `done` runs with that answer
  };
  Next request(const std::string& origin, PermissionKind kind, Answered done);
  // The person's answer to the question for `origin` and `kind`: remembered, and given to every
  // request waiting for it. An answer to a question not up is remembered all the same.
  void answer(const std::string& origin, PermissionKind kind, bool allowed);
  std::optional<bool> remembered(const std::string& origin, PermissionKind kind) const;
  // The origins whose remembered answer for `kind` is `allowed`.
  std::vector<std::string> origins(PermissionKind kind, bool allowed) const;
  // Forgets every answer and removes the file (the browsing data is cleared); questions up stay
  // up and their answers are remembered anew.
  void clear();
  bool asking(const std::string& origin, PermissionKind kind) const;

 private:
  void save() const;

  std::filesystem::path file_;
  PermissionAnswerMap answers_;
  std::map<std::pair<std::string, PermissionKind>, std::vector<Answered>> pending_;
};

// The answers a platform's web views share: one set kept in a file for the person's own views,
// one kept for the run only for private ones, each made when a view first asks for it.
class PermissionAnswerSets {
 public:
  // `file` names the kept answers' file (empty: kept for this run only); it is asked once.
  const std::shared_ptr<PermissionAnswers>& get(
      bool incognito, const std::function<std::filesystem::path()>& file) {
    std::shared_ptr<PermissionAnswers>& set = incognito ? private_ : kept_;
    if (!set)
      set = std::make_shared<PermissionAnswers>(incognito ? std::filesystem::path() : file());
    return set;
  }

 private:
  std::shared_ptr<PermissionAnswers> kept_, private_;
};

}  // namespace kq::native
