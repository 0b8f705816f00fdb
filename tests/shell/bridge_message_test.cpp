/*
 * Feeds JSON texts to read_bridge_message and checks which alternative of the BridgeMessage
 * variant comes back. describe flattens that alternative and its fields into one line of text, so
 * a single table of string pairs can check both the kind chosen and the values carried. Text that
 * isn't JSON, JSON of the wrong shape and fields of the wrong type are all expected to end in
 * Malformed.
 */
#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

namespace orlan::shell {
namespace {

using json::Json;
using namespace bridge_message;

// The kind read, with the fields that matter for it.
std::string describe(const BridgeMessage& message) {
  if (std::holds_alternative<Malformed>(message)) return "malformed";
  if (std::holds_alternative<Ready>(message)) return "ready";
  if (std::holds_alternative<Close>(message)) return "close";
  if (const auto* listen = std::get_if<Listen>(&message)) {
    std::string text = "listen";
    // The space goes before the event, so an empty list reads as plain "listen" with nothing
    // trailing.
    for (const auto& event : listen->events) text += " " + event;
    return text;
  }
  if (const auto* language = std::get_if<Language>(&message)) return "language " + language->tag;
  if (const auto* print = std::get_if<PrintName>(&message)) return "print-name " + print->name;
  if (const auto* guard = std::get_if<CloseGuard>(&message)) {
    return guard->on ? "close-guard on" : "close-guard off";
  }
  // Invoke is what remains after the checks above. An alternative added to the variant without its
  // own branch would make std::get throw std::bad_variant_access here.
  const auto& call = std::get<Invoke>(message);
  return "invoke " + call.cmd + " " + json::to_text(call.args);
}

TEST(BridgeMessage, WhatThePagePostsIsReadForWhatItSays) {
  struct Case {
    std::string text;
    std::string read;
  };
  // Extra fields do no harm: "ready" with a cmd is still ready. An invoke without args reads as
  // {}, while args that are an array pass through as [1]. Types are strict, so "on":1 is not taken
  // for true, and one non-string event spoils the whole list.
  const std::vector<Case> cases = {
      {R"({"kind":"ready"})", "ready"},
      {R"({"kind":"ready","cmd":"list_ports"})", "ready"},
      {R"({"kind":"close"})", "close"},
      {R"({"kind":"listen","events":["module://inputs","serial://ports"]})",
       "listen module://inputs serial://ports"},
      {R"({"kind":"listen","events":[]})", "listen"},
      {R"({"kind":"close-guard","on":true})", "close-guard on"},
      {R"({"kind":"close-guard","on":false})", "close-guard off"},
      {R"({"kind":"language","tag":"de"})", "language de"},
      {R"({"kind":"print-name","name":"Protocol A 2026-12-16"})",
       "print-name Protocol A 2026-12-16"},
      {R"({"kind":"invoke","cmd":"load_preset","args":{"name":"Blinker"}})",
       R"(invoke load_preset {"name":"Blinker"})"},
      {R"({"kind":"invoke","cmd":"list_ports"})", "invoke list_ports {}"},
      {R"({"kind":"invoke","cmd":"list_ports","args":[1]})", "invoke list_ports [1]"},
      // Everything else is refused as one malformed message.
      {R"({"kind":"close-guard","on":1})", "malformed"},
      {R"({"kind":"close-guard"})", "malformed"},
      {R"({"kind":"listen"})", "malformed"},
      {R"({"kind":"listen","events":"module://inputs"})", "malformed"},
      {R"({"kind":"listen","events":["module://inputs",1]})", "malformed"},
      {R"({"kind":"language","tag":1})", "malformed"},
      {R"({"kind":"language"})", "malformed"},
      {R"({"kind":"print-name","name":null})", "malformed"},
      {R"({"kind":"invoke","cmd":7})", "malformed"},
      {R"({"kind":"invoke"})", "malformed"},
      {R"({"kind":"Invoke","cmd":"list_ports"})", "malformed"},
      {R"({"cmd":"list_ports"})", "malformed"},
      {R"({"kind":["ready"]})", "malformed"},
      {R"(["ready"])", "malformed"},
      {R"("ready")", "malformed"},
      {R"({"kind":"ready")", "malformed"},
      {"", "malformed"},
  };
  for (const auto& c : cases) {
    // Many rows share the result "malformed", so the input text is printed to tell which one
    // failed.
    EXPECT_EQ(describe(read_bridge_message(c.text)), c.read) << c.text;
  }
}

}  // namespace
}  // namespace orlan::shell
