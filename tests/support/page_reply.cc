/*
 * Finds which of the contract's objects a reply matches. reply() parses the text and tries each
 * object listed for the call, while check_type() walks the value and its description together,
 * recursing into arrays and fields and adding a line for each mismatch. An empty list of faults
 * means a match. The contract is shared by all checks through contract().
 */
#include "tests/support/page_reply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace test_support {
namespace {

using fds::testing::json_reader;
using fds::testing::json_value;

// The description of the JSON, as the page reads it, from the source tree
// (PAGE_CONTRACT, set by CMake).
const json_value& contract() {
  // Parsed on first use and then kept. If reading throws, nothing is kept and the next call tries
  // again.
  static const json_value read = [] {
    std::ifstream file(PAGE_CONTRACT, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return json_reader::read(text.str());
  }();
  return read;
}

// What is wrong with `value` as a `type` of the contract, at `where`.
void check_type(const std::string& type, const json_value& value, const std::string& where,
                std::vector<std::string>& faults) {
  using t = json_value::type;
  const auto& objects = contract().fields.at("objects").fields;
  // Takes off one pair of brackets: items of "[string]" are checked as "string", and nested arrays
  // recurse.
  if (type.size() > 2 && type.front() == '[' && type.back() == ']') {
    if (value.is != t::array) return faults.push_back(where + " is no array");
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      check_type(type.substr(1, type.size() - 2), value.items[i],
                 where + "[" + std::to_string(i) + "]", faults);
    }
  } else if (const auto object = objects.find(type); object != objects.end()) {
    if (value.is != t::object) return faults.push_back(where + " is no object");
    // Each field the contract declares is required; there are no optional ones.
    for (const auto& [name, field] : object->second.fields) {
      const auto given = value.fields.find(name);
      if (given == value.fields.end()) {
        faults.push_back(where + " lacks \"" + name + "\"");
      } else {
        check_type(field.fields.at("type").text, given->second, where + "." + name, faults);
      }
    }
    for (const std::string& name : value.order) {
      if (!object->second.fields.contains(name)) {
        faults.push_back(where + " has \"" + name + "\", which " + type + " does not declare");
      }
    }
  } else if (type == "string" || type == "integer" || type == "boolean") {
    // A number written with a fraction or an exponent has type number, so it does not pass as an
    // integer.
    const t wanted = type == "string" ? t::string : type == "integer" ? t::integer : t::boolean;
    if (value.is != wanted) faults.push_back(where + " is no " + type);
  } else {
    faults.push_back(where + ": the contract names no type " + type);
  }
}

}  // namespace

std::pair<std::string, json_value> reply(const std::string& call, const std::string& text) {
  const json_value value = json_reader::read(text);
  std::vector<std::string> faults;
  for (const json_value& kind : contract().fields.at("replies").fields.at(call).items) {
    // Kept apart for each kind, so that a mismatch with one does not count against the next.
    std::vector<std::string> these;
    check_type(kind.text, value, kind.text, these);
    if (these.empty()) return {kind.text, value};
    faults.insert(faults.end(), these.begin(), these.end());
  }
  ADD_FAILURE() << call << " gives what the contract does not describe:\n"
                << ::testing::PrintToString(faults) << "\n"
                << text;
  // ADD_FAILURE does not end the test, so the caller still gets the value, under an empty name.
  return {"", value};
}

}  // namespace test_support
