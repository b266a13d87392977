// The content rules a web view compiles into its web process: requests that no page of the
// program makes are stopped there, before they cost the host anything.
//
// A request to a custom scheme crosses to the host whole before any check of ours: a frame that
// POSTed a header of 1 GB to the local content scheme held the host's main thread for 5.9 s and
// raised its memory to 4.5 GB, though the host refused it at once; stopped by a content rule in
// the web process, the same request cost the host nothing (notes/webkitgtk-content-rules.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kq::native {

// `text` as a content rule's regular expression that matches exactly it.
std::string rule_pattern_literal(std::string_view text);

// WebKit's JSON rule list (the content-blocker format both WebKitGTK and WKWebView compile) that
// blocks every load of a URL of one of `schemes` made in a child frame, unless that frame's URL
// lies at one of `own_origins` ("scheme://host[:port]", no path). The main frame's loads are
// never blocked.
std::string foreign_frame_rules(const std::vector<std::string>& schemes,
                                const std::vector<std::string>& own_origins);

// A name to store a compiled rule list under: `stem`, "-", then a hash of the rules, so that a
// changed list is compiled again instead of an old one being loaded.
std::string rule_list_identifier(std::string_view stem, std::string_view rules);

}  // namespace kq::native
