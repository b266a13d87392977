// Which document of a web view's main frame the host is talking to.
//
// A web view outlives the documents it shows: a page navigates, reloads, or is replaced by a page
// of another origin, and the next document has the same page globals (the bootstrap scripts run
// in every document) and may have replaced the built-ins they use. So what the host sends to a
// page on behalf of a call (an answer of the message transport, the messages of a channel the
// call opened, the data such a message left for the page to fetch) goes to the document that made
// the call and to no other:
//   - on the host, the web view's count of committed main-frame documents when the call arrived
//     is compared with the count when the answer is evaluated; a same-document history change
//     (pushState, a fragment) commits nothing and keeps it;
//   - in the page, the script runs only when the document's origin (read from its location when
//     the web view evaluates it) is the caller's, so a navigation that has committed in the page
//     but not yet been reported to the host is covered too. This is the check the event bus's
//     delivery script makes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kq::bridge {

struct PageDocument {
  std::uint64_t commit = 0;  // the web view's committed-document count when it was current
  std::string origin;        // as page_origin gives it
  friend bool operator==(const PageDocument&, const PageDocument&) = default;
};

// The origin of the page at `url` as the document guards compare it with the page's location:
// web_origin (base/web_origin.hpp), with an opaque origin as "" rather than "null". Neither is a
// text a document's location gives, so a listener or a call of such a page reaches no document.
std::string page_origin(std::string_view url);

// The same, remembering the last URL it was given on this thread: a caller's URL is the same from
// call to call, and parsing it again took a tenth of the host's part of a small message call.
const std::string& cached_page_origin(std::string_view url);

// Script text for the document's origin, as page script cannot change it: the properties of the
// Location object cannot be redefined, and a page cannot shadow `location` itself.
inline constexpr std::string_view kDocumentOriginExpression =
    "location.protocol + '//' + location.host";

// `script` made to run only in a document of `origin` ("if (<origin of the document> ===
// '<origin>') { <script> }"); in a document of any other origin it does nothing.
std::string document_guarded(std::string_view origin, std::string_view script);

// What a send reports when the document it was for has gone.
inline constexpr std::string_view kDocumentGoneText = "the page that made the call has gone";

}  // namespace kq::bridge
