#include "fake_host.hpp"

#include <boost/json/serialize.hpp>

#include <future>

#include "bridge/arguments.hpp"

namespace kq::commands::testing {

bridge::InvokeResponse invoke(bridge::CommandFamily& family, const std::string& command,
                              boost::json::value payload, const std::string& webview) {
  auto promise = std::make_shared<std::promise<bridge::InvokeResponse>>();
  auto answer = promise->get_future();
  bridge::Invocation call;
  call.command = command;
  call.request.cmd = "plugin:" + std::string(family.name()) + "|" + command;
  call.request.url = "orvane://localhost/";
  // The payload as the transport reads it from the page's text: image data packed for the
  // commands that take it.
  call.request.body = family.takes_image_data(command)
                          ? bridge::read_json_packing(boost::json::serialize(payload))
                          : std::move(payload);
  call.resolver =
      bridge::Resolver([promise](bridge::InvokeResponse r) { promise->set_value(std::move(r)); });
  call.caller = {webview, webview};
  family.invoke(std::move(call));
  return answer.get();
}

}  // namespace kq::commands::testing
